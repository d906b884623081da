#!/usr/bin/env python3
"""The speed of every export as a multiple of the frame, from morvel_bench.

Runs build/release/bench/morvel_bench twice, as it is and with AVX2 masked
off in glibc (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2, so that the library and
glibc's own memcpy and strlen take their SSE2 forms), or reads the JSON they
wrote with --benchmark_out, and prints, for each style and text size, the
ratio

    median time of the export / median time of the frame

at the same size and input offset, taken at the worst offset, beside the
targets and the same ratio for the plain byte loops and for abseil. The
heading names the machine, the compiler, glibc and the tier.

    scripts/bench-report.py                      # run both tiers, pinned to the last CPU
    scripts/bench-report.py --tiers default      # the default tier alone
    scripts/bench-report.py --json out.json [--sse2-json out-sse2.json]   # read earlier runs
    scripts/bench-report.py --out run.json       # run and keep the JSON (and run-sse2.json)

Only the Python standard library is used. The script reports; it never fails
because of a ratio.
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

# (16-byte text, 256 B to 1 MiB), for the default tier on a CPU with AVX2
TARGETS = {
    "lower": (1.5, 1.25),
    "upper": (1.5, 1.25),
    "inverse": (1.5, 1.25),
    "alternating": (1.5, 1.25),
    "capitalized": (1.5, 1.5),
    "sentence": (1.5, 2.0),
    "title": (1.5, 4.0),
}
# and for the SSE2 tier, with AVX2 masked off
SSE2_TARGETS = {
    "lower": (2.0, 2.8),
    "upper": (2.0, 2.8),
    "inverse": (2.0, 2.8),
    "alternating": (2.0, 2.8),
    "capitalized": (2.0, 5.0),
    "sentence": (2.0, 6.6),
    "title": (2.0, 10.0),
}
MASK_AVX2 = "glibc.cpu.hwcaps=-AVX2"
TARGET_SIZES = range(256, (1 << 20) + 1)  # where the second target applies

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BENCH = os.path.join(ROOT, "build", "release", "bench", "morvel_bench")


def size_name(n):
    if n >= 1 << 20 and n % (1 << 20) == 0:
        return f"{n >> 20} MiB"
    if n >= 1 << 10 and n % (1 << 10) == 0:
        return f"{n >> 10} KiB"
    return f"{n} B"


def run(args, sse2=False):
    """Run the benchmark with interleaved repetitions; return the JSON path."""
    out = args.out or os.path.join(tempfile.mkdtemp(prefix="morvel-bench-"), "run.json")
    env = dict(os.environ)
    if sse2:
        out = re.sub(r"(\.json)?$", "-sse2.json", out, count=1)
        env["GLIBC_TUNABLES"] = MASK_AVX2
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
    if args.filter or sse2:
        # The SSE2 run measures the frame and the exports only.
        command.append(f"--benchmark_filter={args.filter or '^(frame|morvel_[a-z]+)/'}")
    print("$ " + ("GLIBC_TUNABLES=" + MASK_AVX2 + " " if sse2 else "") + " ".join(command), file=sys.stderr, flush=True)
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


def table(times, sse2_times, show_offset):
    sizes = sorted({size for (name, size, _) in times if name == "frame"})
    lines = []
    header = ["style", "measured"] + [size_name(s) for s in sizes] + ["target: 16 B / 256 B-1 MiB"]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * 2 + "---:|" * len(sizes) + "---|")
    misses = []

    def row(style, label, data, family, targets):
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
        first = style if family.startswith("morvel_") and data is times else ""
        lines.append("| " + " | ".join([first, label] + cells + [target]) + " |")

    for style in STYLES:
        row(style, f"`morvel_{style}`", times, f"morvel_{style}", TARGETS)
        if sse2_times:
            row(style, f"`morvel_{style}`, SSE2 tier", sse2_times, f"morvel_{style}", SSE2_TARGETS)
        row(style, "plain byte loop", times, f"naive_{style}", None)
        if style in ("lower", "upper"):
            row(style, f"abseil `AsciiStrTo{style.capitalize()}`", times, f"absl_{style}", None)

    def frame_row(label, data):
        cells = []
        for s in sizes:
            worst = max((t for (name, size, _), t in data.items() if name == "frame" and size == s), default=0)
            cells.append(f"{s / worst:.2f}" if worst else "")
        lines.append(f"| frame | {label} | " + " | ".join(cells) + " | |")

    frame_row("GB/s, slowest offset", times)
    if sse2_times:
        frame_row("GB/s, SSE2 tier", sse2_times)
    return lines, misses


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


def machine(bench):
    """One sentence naming the CPU, the compiler, glibc and the tier."""
    cpu = first_line("/proc/cpuinfo", r"model name\s*:\s*(.*)") or platform.processor() or "unknown CPU"
    family = first_line("/proc/cpuinfo", r"cpu family\s*:\s*(.*)")
    model = first_line("/proc/cpuinfo", r"model\s*:\s*(\d+)")
    flags = (first_line("/proc/cpuinfo", r"flags\s*:\s*(.*)") or "").split()
    if family and model:
        cpu += f" (family {family}, model {model})"
    cache = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(bench))), "CMakeCache.txt")
    compiler = first_line(cache, r"CMAKE_CXX_COMPILER:\w+=(.*)") or "unknown compiler"
    if os.path.exists(compiler):
        try:
            compiler = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        except (OSError, IndexError):
            pass
    libc = " ".join(platform.libc_ver()) or "unknown C library"
    tier = "AVX2" if {"avx2", "bmi1", "bmi2"} <= set(flags) else "SSE2"
    cpus = os.cpu_count()
    return (f"{cpu}, {cpus} CPUs; {compiler}; {libc}; default tier on this CPU: {tier}; "
            f"the SSE2 rows with {MASK_AVX2}.")


def last_cpu():
    try:
        return max(os.sched_getaffinity(0))
    except (AttributeError, OSError, ValueError):
        return -1


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--json", help="read this morvel_bench JSON output instead of running")
    p.add_argument("--sse2-json", help="and this one, of a run with AVX2 masked off")
    p.add_argument("--tiers", choices=["both", "default"], default="both",
                   help="run the default tier and the SSE2 tier, or the default one alone (default: %(default)s)")
    p.add_argument("--bench", default=DEFAULT_BENCH, help="the morvel_bench binary (default: %(default)s)")
    p.add_argument("--out", help="keep the JSON of the run here")
    p.add_argument("--repetitions", type=int, default=25, help="interleaved repetitions (default: %(default)s)")
    p.add_argument("--min-time", type=float, default=0.005, help="seconds per repetition (default: %(default)s)")
    p.add_argument("--cpu", type=int, default=last_cpu(),
                   help="pin to this CPU with taskset; -1 for none (default: the last one this process may use, %(default)s)")
    p.add_argument("--filter", help="a --benchmark_filter regex")
    p.add_argument("--cpu-time", action="store_true", help="use CPU time instead of real time")
    p.add_argument("--show-offset", action="store_true", help="name the worst offset in each cell")
    p.add_argument("--quiet", action="store_true", help="hide the benchmark's own console output")
    args = p.parse_args()
    if args.cpu is not None and args.cpu < 0:
        args.cpu = None

    field = "cpu_time" if args.cpu_time else "real_time"
    path = args.json or run(args)
    repetitions, times = medians(path, field)
    if not any(name == "frame" for (name, _, _) in times):
        sys.exit("bench-report: no frame rows in " + path)
    sse2_times = {}
    sse2_path = args.sse2_json or (None if args.json or args.tiers == "default" else run(args, sse2=True))
    if sse2_path:
        _, sse2_times = medians(sse2_path, field)

    print(machine(args.bench))
    print()
    lines, misses = table(times, sse2_times, args.show_offset)
    offsets = ", ".join(str(o) for o in sorted({o for (_, _, o) in times}))
    print(f"Time as a multiple of the frame's (strlen, malloc, memcpy, free) at the same size and input "
          f"offset: median of {repetitions} interleaved repetitions, worst of the offsets {offsets}. "
          f"A bold figure misses its target.")
    print()
    print("\n".join(lines))
    print()
    if misses:
        print("Missed targets: " + "; ".join(misses))
    else:
        print("Every export meets its targets.")


if __name__ == "__main__":
    main()
