#!/usr/bin/env python3
"""The performance figures of docs/performance.md and README.md, from one run.

    scripts/performance-tables.py                 # build, measure, write them all (about 5 minutes)
    scripts/performance-tables.py --cpu 10        # pinned to CPU 10 (default: the last one allowed)
    scripts/performance-tables.py --check-counts  # CI: docs/performance.md's counts are HEAD's
    scripts/performance-tables.py --counts        # write the instruction counts alone (no timing)

It builds the release and release-o2 presets, runs scripts/callgrind-counts.sh and
scripts/bench-report.py on each build (every tier the build and the CPU have, and the
chart docs/performance-tiers.svg), and writes each figure between a
`<!-- generated: NAME -->` line and the next `<!-- end generated -->` line:

    docs/performance.md  counts     instructions per 32 bytes, from callgrind-counts.sh
                         benchmark  every export as a multiple of the frame, from bench-report.py
                         chart      the caption of the chart drawn by the same run
                         benchmark-o2
                                    the same table for the release-o2 preset's build (-O2),
                                    measured right after it
    README.md            readme     ns per 32 bytes and the multiple of the frame at 4 KiB,
                                    from the same run

Each block starts with the commit measured and the machine (CPU, compiler, C
library). Instruction counts do not change from run to run, so --check-counts
counts again at HEAD and fails unless docs/performance.md holds exactly those
counts; times change, and are never checked. Needs valgrind, and matplotlib
(Debian: python3-matplotlib) for the chart.
"""

import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PERFORMANCE = os.path.join(ROOT, "docs", "performance.md")
README = os.path.join(ROOT, "README.md")
CHART = os.path.join(ROOT, "docs", "performance-tiers.svg")
BUILD = os.path.join(ROOT, "build", "release")
BUILD_O2 = os.path.join(ROOT, "build", "release-o2")
# What the figures depend on: a change here not yet committed is named beside the commit.
MEASURED = ["src", "include", "cmake", "bench", "CMakeLists.txt", "CMakePresets.json",
            "scripts/callgrind-counts.sh", "scripts/bench-report.py"]
SCRIPT = "scripts/performance-tables.py"

# bench-report.py's reading of the benchmark's JSON, reused for the README.
_spec = importlib.util.spec_from_file_location("bench_report", os.path.join(ROOT, "scripts", "bench-report.py"))
report = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(report)


def say(text):
    print("-- " + text, file=sys.stderr, flush=True)


def build(preset="release"):
    say(f"the {preset} preset (build/{preset})")
    for command in (["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset]):
        subprocess.run(command, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def commit():
    """The commit measured, and whether what is measured differs from it."""
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT, check=True,
                          capture_output=True, text=True).stdout.strip()
    changed = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no", "--"] + MEASURED, cwd=ROOT,
                             check=True, capture_output=True, text=True).stdout.splitlines()
    changed = [line[3:] for line in changed]
    return f"`{head}`" + (f" with changes not yet committed ({', '.join(changed)})" if changed else "")


def counts():
    """{style: [count per column]} and the column names, from scripts/callgrind-counts.sh."""
    say("scripts/callgrind-counts.sh")
    out = subprocess.run(["scripts/callgrind-counts.sh", os.path.join(BUILD, "tavrin-morvel.so")], cwd=ROOT,
                         check=True, capture_output=True, text=True).stdout.splitlines()
    columns = re.split(r"\s{2,}", out[0].strip())[1:]
    rows = {}
    for line in out[1:]:
        style, *values = line.split()
        rows[style] = values
    if not rows or any(len(values) != len(columns) for values in rows.values()):
        sys.exit("performance-tables: cannot read callgrind-counts.sh's output:\n" + "\n".join(out))
    return columns, rows


def counts_table(columns, rows):
    lines = ["| style | " + " | ".join(columns) + " |", "|---|" + "---:|" * len(columns)]
    lines += [f"| {style} | " + " | ".join(values) + " |" for style, values in rows.items()]
    return lines


def block(path, name):
    """The lines between NAME's markers in path, and the text around them."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(rf"^<!-- generated: {name} -->\n(.*?)^<!-- end generated -->$", text, re.M | re.S)
    if not m:
        sys.exit(f"performance-tables: no <!-- generated: {name} --> ... <!-- end generated --> in {path}")
    return text, m


def write(path, name, lines):
    text, m = block(path, name)
    text = text[: m.start(1)] + "\n".join(lines) + "\n" + text[m.end(1):]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    say(f"{os.path.relpath(path, ROOT)}: {name} written")


def check_counts(built):
    """Fails unless docs/performance.md's counts are what callgrind-counts.sh gives now."""
    global BUILD
    if built:
        BUILD = os.path.abspath(built)
    else:
        build()
    columns, rows = counts()
    want = counts_table(columns, rows)
    _, m = block(PERFORMANCE, "counts")
    have = [line for line in m.group(1).splitlines() if line.startswith("|")]
    if have != want:
        print("docs/performance.md's instruction counts:", *have, "", "scripts/callgrind-counts.sh at HEAD:",
              *want, "", f"Run {SCRIPT} (or write the second table into docs/performance.md).",
              sep="\n", file=sys.stderr)
        sys.exit("performance-tables: docs/performance.md's instruction counts are not HEAD's")
    print(f"performance-tables: docs/performance.md's instruction counts are HEAD's ({len(rows)} styles)")


def figure(x):
    return f"{x:.1f}" if x >= 10 else f"{x:.2f}"


def readme_table(runs, size=4096):
    """ns per 32 bytes of a whole call at `size`, and its multiple of the frame, a column pair per tier."""
    groups = [("the frame", ["frame"]), ("lower, upper, inverse, alternating", ["lower", "upper", "inverse", "alternating"]),
              ("capitalized", ["capitalized"]), ("sentence", ["sentence"]), ("title", ["title"])]
    header = "| style | " + " | ".join(f"{report.heading(tier)} tier, ns / 32 B | × frame" for tier, _ in runs) + " |"
    lines = [header, "|---|" + "---:|---:|" * len(runs)]
    for label, styles in groups:
        cells = []
        for _, times in runs:
            frames = [t for (name, n, _), t in times.items() if name == "frame" and n == size]
            if label == "the frame":
                cells += [figure(max(frames) * 32 / size), "1.00"]
                continue
            pairs = []
            for style in styles:
                ratio, offset = report.worst_ratios(times, f"morvel_{style}")[size]
                pairs.append((times[(f"morvel_{style}", size, offset)] * 32 / size, ratio))
            ns = sorted(p[0] for p in pairs)
            ratios = sorted(p[1] for p in pairs)
            span = lambda v, f: f(v[0]) if f(v[0]) == f(v[-1]) else f"{f(v[0])}-{f(v[-1])}"
            cells += [span(ns, figure), span(ratios, lambda r: f"{r:.2f}")]
        lines.append(f"| {label} | " + " | ".join(cells) + " |")
    return lines


def write_counts(measured, columns, rows, toolchain):
    write(PERFORMANCE, "counts", [f"Counted at commit {measured}; {toolchain}; `{SCRIPT}`, by "
                                  "`scripts/callgrind-counts.sh`.", ""] + counts_table(columns, rows))


def regenerate_counts():
    """The counts block alone, for a change of the kernels: instruction counts need no quiet machine."""
    build()
    bench = os.path.join(BUILD, "bench", "morvel_bench")
    report.read_tiers(bench)
    machine = report.machine(bench, report.present_tiers(bench)[0])
    write_counts(commit(), *counts(), machine.split("; the tiers measured")[0])


def bench_report(args, build_dir, extra):
    """bench-report.py's lines for one build."""
    command = [sys.executable, "scripts/bench-report.py", "--quiet", "--bench",
               os.path.join(build_dir, "bench", "morvel_bench")] + extra
    if args.cpu is not None:
        command += ["--cpu", str(args.cpu)]
    say(" ".join(command[1:]) + "   (a few minutes)")
    out = subprocess.run(command, cwd=ROOT, check=True, capture_output=True, text=True).stdout.splitlines()
    while out and not out[-1].strip():
        out.pop()
    return out


def regenerate(args):
    build()
    if args.level == "both":
        build("release-o2")
    measured = commit()
    columns, rows = counts()

    work = tempfile.mkdtemp(prefix="morvel-performance-")
    out = bench_report(args, BUILD, ["--out", os.path.join(work, "run.json"), "--chart", CHART])
    machine = out[0]
    cpu = args.cpu if args.cpu is not None else report.last_cpu()
    report.read_tiers(os.path.join(BUILD, "bench", "morvel_bench"))  # the build's tiers, fastest first
    tiers = [t for t in report.TIERS if os.path.exists(os.path.join(work, f"run-{t}.json"))]
    runs = [(t, report.medians(os.path.join(work, f"run-{t}.json"), "real_time")[1]) for t in tiers]

    where = f"commit {measured}; {machine} Pinned to CPU {cpu}; the release preset; `{SCRIPT}`."
    toolchain = machine.split("; the tiers measured")[0]
    write_counts(measured, columns, rows, toolchain)
    write(PERFORMANCE, "benchmark", ["Measured at " + where, ""] + out[2:])
    if args.level == "both":
        o2 = bench_report(args, BUILD_O2, [])
        where_o2 = f"commit {measured}; {o2[0]} Pinned to CPU {cpu}; the release-o2 preset; `{SCRIPT}`."
        write(PERFORMANCE, "benchmark-o2", ["Measured at " + where_o2 + " right after the table above.",
                                            ""] + o2[2:])
    write(PERFORMANCE, "chart", ["Drawn by the run of the benchmark's table above, at " + where])
    write(README, "readme", ["Measured at " + where + " Each figure is the median of 25 interleaved "
                             "repetitions at the slowest of four input offsets.", ""] + readme_table(runs))
    shutil.rmtree(work)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--check-counts", action="store_true",
                   help="count instructions at HEAD and fail unless docs/performance.md holds those counts")
    p.add_argument("--counts", action="store_true",
                   help="write docs/performance.md's instruction counts alone, with no timing")
    p.add_argument("--cpu", type=int, help="pin the benchmark to this CPU (default: bench-report.py's)")
    p.add_argument("--level", choices=["both", "O3"], default="both",
                   help="both: the release preset's table (-O3) and then the release-o2 preset's (-O2); "
                        "O3: the first alone (default: both)")
    p.add_argument("--build", help="with --check-counts, count this release build's library as it is built "
                                   "(the release preset's test counts) instead of building build/release")
    args = p.parse_args()
    if args.check_counts:
        check_counts(args.build)
    elif args.counts:
        regenerate_counts()
    else:
        regenerate(args)


if __name__ == "__main__":
    main()
