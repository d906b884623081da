#!/usr/bin/env python3
"""The speed of every export as a multiple of the frame, from morvel_bench.

Runs build/release/bench/morvel_bench once for each CPU tier that the build
and this CPU have, fastest first: as it is, then with glibc masking the tiers
above each one (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F leaves AVX2, -AVX2
leaves SSE2; the library and glibc's own memcpy and strlen then take that
tier's forms), or reads the JSON such runs wrote with --benchmark_out, and
prints, for each style, tier and text size, the ratio

    median time of the export / median time of the frame

at the same size and input offset, taken at the worst offset, beside the
targets and the same ratio for the plain byte loops and for abseil (from the
fastest tier's run). The heading names the CPU, the compiler, glibc and the
tiers. With --chart it also draws the ratios (a panel per tier, a line per
style) as SVG or PNG, with matplotlib (Debian: python3-matplotlib).

    scripts/bench-report.py                      # every tier, pinned to the last CPU
    scripts/bench-report.py --tiers top          # the fastest tier alone
    scripts/bench-report.py --tiers avx2,sse2 --cpu 10 --chart docs/tiers.svg
    scripts/bench-report.py --json avx2=run-avx2.json --json sse2=run-sse2.json   # read earlier runs
    scripts/bench-report.py --out run.json       # run and keep the JSON (run-avx2.json, ...)
    scripts/bench-report.py --sizes 16,32,64,128,256 --filter '^(frame|morvel_title)/'   # short texts
    scripts/bench-report.py --level both         # build/release (-O3) and build/release-o2 (-O2), a table each

Each report names the build's optimisation level: its build type's flags and
the core's own level (MORVEL_CORE_OPTIMIZATION), read from its CMakeCache.txt.

Only the Python standard library is used, and matplotlib for --chart. The
script reports; it never fails because of a ratio.
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict

STYLES = ["lower", "upper", "inverse", "alternating", "capitalized", "sentence", "title"]


def targets(short, per_byte, capitalized, sentence, title):
    """A tier's targets, a multiple of the frame for each style: (for the
    16-byte text, for 256 B to 1 MiB); every style has the same for 16 bytes,
    and lower, upper, inverse and alternating the same throughout."""
    longer = dict.fromkeys(STYLES[:4], per_byte)
    longer.update(capitalized=capitalized, sentence=sentence, title=title)
    return {style: (short, longer[style]) for style in STYLES}


# For the AVX2 tier,
TARGETS = targets(1.5, 1.25, capitalized=1.5, sentence=2.0, title=4.0)
# for the AVX-512 tier, whose title keeps its masks in registers,
AVX512_TARGETS = targets(1.5, 1.25, capitalized=1.5, sentence=2.0, title=3.5)
# and for the SSE2 tier, with AVX2 masked off.
SSE2_TARGETS = targets(2.0, 2.8, capitalized=5.0, sentence=6.6, title=10.0)
# The targets of each tier, by its name; TARGETS for any other.
TIER_TARGETS = {"avx512": AVX512_TARGETS, "sse2": SSE2_TARGETS}
# The build's tiers, fastest first, as its program morvel_tiers prints them
# (read_tiers): name -> {"heading", "taken", "mask"}.
TIERS = {}
TARGET_SIZES = range(256, (1 << 20) + 1)  # where the second target applies

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The benchmark of each level's preset: release (Release, -O3) and release-o2
# (RelWithDebInfo, -O2 -g, as many distributions build).
LEVEL_BENCH = {level: os.path.join(ROOT, "build", preset, "bench", "morvel_bench")
               for level, preset in (("O3", "release"), ("O2", "release-o2"))}
DEFAULT_BENCH = LEVEL_BENCH["O3"]


def size_name(n):
    if n >= 1 << 20 and n % (1 << 20) == 0:
        return f"{n >> 20} MiB"
    if n >= 1 << 10 and n % (1 << 10) == 0:
        return f"{n >> 10} KiB"
    return f"{n} B"


def read_tiers(bench):
    """The build's tiers from the test program beside the benchmark (tests/tiers.cpp), which
    prints each tier's facts (cmake/tiers.cmake) and whether this CPU takes it."""
    program = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(bench))), "tests", "morvel_tiers")
    if not os.access(program, os.X_OK):
        return False
    env = dict(os.environ)
    env.pop("GLIBC_TUNABLES", None)  # what the CPU has
    lines = subprocess.run([program], env=env, capture_output=True, text=True, check=True).stdout.splitlines()
    for line in lines:
        name, heading, taken, tunable_mask, _flags, _features = line.split("\t")
        TIERS[name] = {"heading": heading, "taken": taken == "yes",
                       "mask": None if tunable_mask == "-" else tunable_mask}
    return True


def heading(tier):
    return TIERS[tier]["heading"] if tier in TIERS else tier


def present_tiers(bench):
    """The tiers of the build that this CPU takes, fastest first, and a note when they are not known."""
    if not read_tiers(bench):
        return [], f"no tests/morvel_tiers beside {bench} (build its target morvel_tiers) to name the tiers"
    return [name for name, facts in TIERS.items() if facts["taken"]], None


def mask(tier, tiers):
    """The tunable that leaves `tier` the fastest of `tiers` (None for the fastest)."""
    above = tiers[: tiers.index(tier)]
    if not above or not TIERS.get(above[-1], {}).get("mask"):
        return None
    return "glibc.cpu.hwcaps=-" + TIERS[above[-1]]["mask"]


def run(args, tier, tiers):
    """Run the benchmark with interleaved repetitions for one tier; return the JSON path."""
    base = args.out or os.path.join(tempfile.mkdtemp(prefix="morvel-bench-"), "run.json")
    out = re.sub(r"(\.json)?$", f"-{tier}.json", base, count=1)
    env = dict(os.environ)
    tunable = mask(tier, tiers)
    if tunable:
        env["GLIBC_TUNABLES"] = tunable
    command = []
    if args.cpu is not None and shutil.which("taskset"):
        command += ["taskset", "-c", str(args.cpu)]
    command += [
        args.bench,
        f"--benchmark_repetitions={args.repetitions}",
        "--benchmark_enable_random_interleaving=true",
        f"--benchmark_min_time={args.min_time}",
        "--benchmark_format=console",
        "--benchmark_report_aggregates_only=true",
        f"--benchmark_out={out}",
        "--benchmark_out_format=json",
    ]
    if args.sizes:
        command.append(f"--sizes={args.sizes}")
    if args.filter or tier != tiers[0]:
        # The runs below the fastest tier measure the frame and the exports only.
        command.append(f"--benchmark_filter={args.filter or '^(frame|morvel_[a-z]+)/'}")
    print("$ " + (f"GLIBC_TUNABLES={tunable} " if tunable else "") + " ".join(command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL if args.quiet else sys.stderr)
    return out


def medians(path, field):
    """{(family, size, offset): median time} from a morvel_bench JSON file."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    samples = defaultdict(list)  # from the single repetitions, when present
    reported = {}  # the benchmark's own median aggregates
    for b in data.get("benchmarks", []):
        parts = b.get("run_name", b["name"]).split("/")
        if len(parts) != 3 or b.get("error_occurred"):
            continue
        key = (parts[0], int(parts[1]), int(parts[2]))
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                reported[key] = b[field]
        else:
            samples[key].append(b[field])
    result = {key: statistics.median(values) for key, values in samples.items()}
    result.update(reported)
    repetitions = max((b.get("repetitions", 1) for b in data.get("benchmarks", [])), default=1)
    return repetitions, result


def worst_ratios(times, family):
    """{size: (worst ratio over offsets, that offset)} of family to the frame."""
    by_size = defaultdict(list)
    for (name, size, offset), t in times.items():
        frame = times.get(("frame", size, offset))
        if name == family and frame:
            by_size[size].append((t / frame, offset))
    return {size: max(pairs) for size, pairs in by_size.items()}


def meets(targets, style, size, ratio):
    small, large = targets[style]
    if size == 16:
        return ratio <= small
    if size in TARGET_SIZES:
        return ratio <= large
    return True


def table(runs, show_offset):
    """The Markdown table of every tier's run; runs is [(tier, times)], fastest first."""
    top_tier, times = runs[0]
    sizes = sorted({size for (name, size, _) in times if name == "frame"})
    lines = []
    header = ["style", "measured"] + [size_name(s) for s in sizes] + ["target: 16 B / 256 B-1 MiB"]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * 2 + "---:|" * len(sizes) + "---|")
    misses = []

    def row(first, label, data, family, targets):
        ratios = worst_ratios(data, family)
        if not ratios:
            return
        cells = []
        for s in sizes:
            if s not in ratios:
                cells.append("")
                continue
            ratio, offset = ratios[s]
            cell = f"{ratio:.2f}"
            if targets and not meets(targets, style, s, ratio):
                cell = f"**{cell}**"
                misses.append(f"{label.replace('`', '')} at {size_name(s)}: {ratio:.2f}x (offset {offset})")
            if show_offset:
                cell += f" @{offset}"
            cells.append(cell)
        target = ""
        if targets:
            small, large = targets[style]
            target = f"<= {small} / <= {large}"
        lines.append("| " + " | ".join([first, label] + cells + [target]) + " |")

    for style in STYLES:
        first = style
        for tier, data in runs:
            row(first, f"`morvel_{style}`, {heading(tier)} tier", data, f"morvel_{style}",
                TIER_TARGETS.get(tier, TARGETS))
            first = ""
        row("", "plain byte loop", times, f"naive_{style}", None)
        if style in ("lower", "upper"):
            row("", f"abseil `AsciiStrTo{style.capitalize()}`", times, f"absl_{style}", None)

    for tier, data in runs:
        cells = []
        for s in sizes:
            worst = max((t for (name, size, _), t in data.items() if name == "frame" and size == s), default=0)
            cells.append(f"{s / worst:.2f}" if worst else "")
        lines.append(f"| frame | GB/s, slowest offset, {heading(tier)} tier | " + " | ".join(cells) + " | |")
    return lines, misses


def chart(runs, path, title):
    """Time / frame against text size: a panel per tier, a line per style."""
    import matplotlib

    matplotlib.use("Agg")
    matplotlib.rcParams.update({"svg.fonttype": "none", "svg.hashsalt": "morvel", "font.size": 9})
    import matplotlib.pyplot as plt

    sizes = sorted({size for (name, size, _) in runs[0][1] if name == "frame"})
    peak = max((ratio for _, times in runs for style in STYLES
                for ratio, _ in worst_ratios(times, f"morvel_{style}").values()), default=1.0)
    figure, axes = plt.subplots(1, len(runs), figsize=(4.2 * len(runs) + 1.5, 4.0), sharey=True, squeeze=False)
    for axis, (tier, times) in zip(axes[0], runs):
        for style in STYLES:
            ratios = worst_ratios(times, f"morvel_{style}")
            xs = [s for s in sizes if s in ratios]
            axis.plot(xs, [ratios[s][0] for s in xs], marker="o", markersize=3, linewidth=1.4, label=style)
        axis.axhline(1.0, color="0.5", linewidth=0.8, linestyle="--")
        axis.set_xscale("log", base=2)
        axis.set_xticks(sizes, [size_name(s) for s in sizes])
        axis.minorticks_off()
        axis.set_ylim(0, max(2.0, peak * 1.08))
        axis.set_title(f"{heading(tier)} tier" + (f" ({mask(tier, [t for t, _ in runs])})"
                                                   if mask(tier, [t for t, _ in runs]) else ""))
        axis.set_xlabel("text size")
        axis.grid(True, linewidth=0.3)
    axes[0][0].set_ylabel("time / frame (worst offset)")
    handles, labels = axes[0][0].get_legend_handles_labels()
    figure.legend(handles, labels, loc="center right", fontsize=8)
    figure.suptitle(title, fontsize=9)
    figure.tight_layout(rect=(0, 0, 1 - 0.9 / figure.get_figwidth(), 1))
    figure.savefig(path, metadata={"Date": None} if path.endswith(".svg") else None)
    print(f"bench-report: chart written to {path}", file=sys.stderr)


def first_line(path, pattern):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(pattern, line)
                if m:
                    return m.group(1).strip()
    except OSError:
        pass
    return None


def cpu_name():
    cpu = first_line("/proc/cpuinfo", r"model name\s*:\s*(.*)") or platform.processor() or "unknown CPU"
    family = first_line("/proc/cpuinfo", r"cpu family\s*:\s*(.*)")
    model = first_line("/proc/cpuinfo", r"model\s*:\s*(\d+)")
    if family and model:
        cpu += f" (family {family}, model {model})"
    return cpu


def machine(bench, tiers, measured=None):
    """One sentence naming the CPU, the compiler, glibc and the tiers."""
    cache = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(bench))), "CMakeCache.txt")
    compiler = first_line(cache, r"CMAKE_CXX_COMPILER:\w+=(.*)") or "unknown compiler"
    if os.path.exists(compiler):
        try:
            compiler = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        except (OSError, IndexError):
            pass
    libc = " ".join(platform.libc_ver()) or "unknown C library"
    named = ", ".join(heading(t) + (f" with {mask(t, tiers)}" if mask(t, tiers) else " as it is")
                      for t in (measured or tiers))
    return f"{cpu_name()}, {os.cpu_count()} CPUs; {compiler}; {libc}; {level(cache)}; the tiers measured: {named}."


def level(cache):
    """The build's optimisation level, from its CMakeCache.txt: the build type's flags and the core's own."""
    build_type = first_line(cache, r"CMAKE_BUILD_TYPE:\w+=(.*)")
    if not build_type:
        return "unknown optimisation level"
    flags = first_line(cache, rf"CMAKE_CXX_FLAGS_{build_type.upper()}:\w+=(.*)")
    core = first_line(cache, r"MORVEL_CORE_OPTIMIZATION:\w+=(.*)")
    text = f"build type {build_type} ({flags})" if flags else f"build type {build_type}"
    if core and build_type != "Debug":
        text += f", the core and exports at {core}"
    elif core is not None:
        text += ", the core at the build type's level"
    return text


def last_cpu():
    try:
        return max(os.sched_getaffinity(0))
    except (AttributeError, OSError, ValueError):
        return -1


def need_matplotlib():
    """Returns when matplotlib imports, or runs this script again under the
    system's Python, which has Debian's matplotlib, when this one lacks it."""
    try:
        import matplotlib  # noqa: F401
        return
    except ImportError:
        pass
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system) and os.access(system, os.X_OK) and \
            subprocess.run([system, "-c", "import matplotlib"], capture_output=True).returncode == 0:
        os.execv(system, [system, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit("bench-report: --chart needs matplotlib (Debian: apt-get install python3-matplotlib)")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--json", action="append", default=[], metavar="[TIER=]PATH",
                   help="read this morvel_bench JSON output instead of running; TIER is a tier of the build "
                        "(tests/morvel_tiers prints them; default: the fastest this CPU has); repeat for each tier")
    p.add_argument("--sse2-json", help="the same as --json sse2=PATH")
    p.add_argument("--tiers", default="all",
                   help="all (the tiers of the build that this CPU has), top (the fastest of them), "
                        "or a list such as avx2,sse2 (default: %(default)s)")
    p.add_argument("--bench", help="the morvel_bench binary (default: that of --level's preset, %s)" % DEFAULT_BENCH)
    p.add_argument("--level", choices=("O3", "O2", "both"), default="O3",
                   help="the build measured: O3, the release preset's; O2, the release-o2 preset's; or both, "
                        "a report each (default: %(default)s)")
    p.add_argument("--out", help="keep the JSON of the runs here, one file per tier (run-avx2.json, ...)")
    p.add_argument("--chart", help="also draw the ratios to this .svg or .png file (needs matplotlib)")
    p.add_argument("--repetitions", type=int, default=25, help="interleaved repetitions (default: %(default)s)")
    p.add_argument("--min-time", type=float, default=0.005, help="seconds per repetition (default: %(default)s)")
    p.add_argument("--cpu", type=int, default=last_cpu(),
                   help="pin to this CPU with taskset; -1 for none (default: the last one this process may use, %(default)s)")
    p.add_argument("--filter", help="a --benchmark_filter regex")
    p.add_argument("--sizes", help="the text sizes in bytes, comma-separated (default: 16 B to 16 MiB)")
    p.add_argument("--cpu-time", action="store_true", help="use CPU time instead of real time")
    p.add_argument("--show-offset", action="store_true", help="name the worst offset in each cell")
    p.add_argument("--quiet", action="store_true", help="hide the benchmark's own console output")
    args = p.parse_args()
    if args.cpu is not None and args.cpu < 0:
        args.cpu = None
    if args.chart:
        need_matplotlib()
    if args.level == "both":
        if args.bench or args.json or args.chart or args.out:
            p.error("--level both runs the two presets' benchmarks: give no --bench, --json, --out or --chart")
        for number, level_name in enumerate(("O3", "O2")):
            if number:
                print()
            report(p, args, LEVEL_BENCH[level_name])
        return
    report(p, args, args.bench or LEVEL_BENCH[args.level])


def report(p, args, bench):
    args.bench = bench
    TIERS.clear()

    present, note = present_tiers(args.bench)
    names = list(TIERS)
    if args.tiers == "all":
        tiers = present
    elif args.tiers == "top":
        tiers = present[:1]
    else:
        tiers = [t for t in names if t in args.tiers.split(",")]
        unknown = set(args.tiers.split(",")) - set(names)
        if unknown:
            p.error(f"unknown tier {', '.join(sorted(unknown))}; the tiers are {', '.join(names)}")
        missing = [t for t in tiers if t not in present]
        if missing and not args.json:
            p.error(f"this CPU or build lacks the tier {', '.join(missing)} (it has {', '.join(present)})")

    field = "cpu_time" if args.cpu_time else "real_time"
    paths = {}
    given = args.json + ([f"sse2={args.sse2_json}"] if args.sse2_json else [])
    for item in given:
        tier, _, path = item.rpartition("=")
        if tier and names and tier not in names:
            p.error(f"--json {item}: unknown tier {tier}")
        if not tier and not present:
            p.error(f"--json {item}: name its tier (TIER=PATH): {note}")
        paths[tier or present[0]] = path
    if given:
        # The runs read, in tier order.
        tiers = [t for t in names if t in paths] + [t for t in paths if t not in names]
    elif not present:
        sys.exit(f"bench-report: {note}")
    else:
        paths = {tier: run(args, tier, present) for tier in tiers}

    runs = []
    repetitions = 1
    for tier in tiers:
        reps, times = medians(paths[tier], field)
        if not any(name == "frame" for (name, _, _) in times):
            sys.exit("bench-report: no frame rows in " + paths[tier])
        repetitions = max(repetitions, reps)
        runs.append((tier, times))

    print(machine(args.bench, present if not given else tiers, tiers))
    if note:
        print(f"Note: {note}.")
    for name, facts in TIERS.items():
        if not facts["taken"] and not given:
            print(f"SKIP: no {facts['heading']} on this CPU ({cpu_name()}): that tier was not timed",
                  file=sys.stderr)
    print()
    lines, misses = table(runs, args.show_offset)
    offsets = ", ".join(str(o) for o in sorted({o for (_, _, o) in runs[0][1]}))
    print(f"Time as a multiple of the frame's (strlen, malloc, memcpy, free) at the same size and input "
          f"offset, the frame measured in the same run as the export: median of {repetitions} interleaved "
          f"repetitions, worst of the offsets {offsets}. A bold figure misses its target.")
    print()
    print("\n".join(lines))
    print()
    if misses:
        print("Missed targets: " + "; ".join(misses))
    else:
        print("Every export meets its targets.")
    if args.chart:
        chart(runs, args.chart, cpu_name())


if __name__ == "__main__":
    main()
