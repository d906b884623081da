#!/usr/bin/env python3
"""The speed of every export as a multiple of the frame, from morvel_bench.

Runs build/release/bench/morvel_bench (or reads the JSON it wrote with
--benchmark_out) and prints, for each style and text size, the ratio

    median time of the export / median time of the frame

at the same size and input offset, taken at the worst offset, beside the
targets and the same ratio for the plain byte loops and for abseil.

    scripts/bench-report.py                      # run, pinned to CPU 15
    scripts/bench-report.py --json out.json      # read an earlier run
    scripts/bench-report.py --out run.json       # run and keep the JSON

Only the Python standard library is used. The script reports; it never fails
because of a ratio.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict

STYLES = ["lower", "upper", "inverse", "alternating", "capitalized", "sentence", "title"]

# (16-byte text, 256 B to 1 MiB)
TARGETS = {
    "lower": (1.5, 1.25),
    "upper": (1.5, 1.25),
    "inverse": (1.5, 1.25),
    "alternating": (1.5, 1.25),
    "capitalized": (1.5, 2.0),
    "sentence": (1.5, 2.5),
    "title": (1.5, 5.0),
}
TARGET_SIZES = range(256, (1 << 20) + 1)  # where the second target applies

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BENCH = os.path.join(ROOT, "build", "release", "bench", "morvel_bench")


def size_name(n):
    if n >= 1 << 20 and n % (1 << 20) == 0:
        return f"{n >> 20} MiB"
    if n >= 1 << 10 and n % (1 << 10) == 0:
        return f"{n >> 10} KiB"
    return f"{n} B"


def run(args):
    """Run the benchmark with interleaved repetitions; return the JSON path."""
    out = args.out or os.path.join(tempfile.mkdtemp(prefix="morvel-bench-"), "run.json")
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
    if args.filter:
        command.append(f"--benchmark_filter={args.filter}")
    print("$ " + " ".join(command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL if args.quiet else sys.stderr)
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


def meets(style, size, ratio):
    small, large = TARGETS[style]
    if size == 16:
        return ratio <= small
    if size in TARGET_SIZES:
        return ratio <= large
    return True


def table(times, show_offset):
    sizes = sorted({size for (name, size, _) in times if name == "frame"})
    lines = []
    header = ["style", "measured"] + [size_name(s) for s in sizes] + ["target: 16 B / 256 B-1 MiB"]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * 2 + "---:|" * len(sizes) + "---|")
    misses = []

    def row(style, label, family, check):
        ratios = worst_ratios(times, family)
        if not ratios:
            return
        cells = []
        for s in sizes:
            if s not in ratios:
                cells.append("")
                continue
            ratio, offset = ratios[s]
            cell = f"{ratio:.2f}"
            if check and not meets(style, s, ratio):
                cell = f"**{cell}**"
                misses.append(f"{style} at {size_name(s)}: {ratio:.2f}x (offset {offset})")
            if show_offset:
                cell += f" @{offset}"
            cells.append(cell)
        small, large = TARGETS[style]
        target = f"<= {small} / <= {large}" if check else ""
        lines.append("| " + " | ".join([style if check else "", label] + cells + [target]) + " |")

    for style in STYLES:
        row(style, f"`morvel_{style}`", f"morvel_{style}", True)
        row(style, "plain byte loop", f"naive_{style}", False)
        if style in ("lower", "upper"):
            row(style, f"abseil `AsciiStrTo{style.capitalize()}`", f"absl_{style}", False)

    frame = []
    for s in sizes:
        worst = max(t for (name, size, _), t in times.items() if name == "frame" and size == s)
        frame.append(f"{s / worst:.2f}" if worst else "")
    lines.append("| frame | GB/s, slowest offset | " + " | ".join(frame) + " | |")
    return lines, misses


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--json", help="read this morvel_bench JSON output instead of running")
    p.add_argument("--bench", default=DEFAULT_BENCH, help="the morvel_bench binary (default: %(default)s)")
    p.add_argument("--out", help="keep the JSON of the run here")
    p.add_argument("--repetitions", type=int, default=25, help="interleaved repetitions (default: %(default)s)")
    p.add_argument("--min-time", type=float, default=0.005, help="seconds per repetition (default: %(default)s)")
    p.add_argument("--cpu", type=int, default=15, help="pin to this CPU with taskset; -1 for none (default: %(default)s)")
    p.add_argument("--filter", help="a --benchmark_filter regex")
    p.add_argument("--cpu-time", action="store_true", help="use CPU time instead of real time")
    p.add_argument("--show-offset", action="store_true", help="name the worst offset in each cell")
    p.add_argument("--quiet", action="store_true", help="hide the benchmark's own console output")
    args = p.parse_args()
    if args.cpu is not None and args.cpu < 0:
        args.cpu = None

    path = args.json or run(args)
    repetitions, times = medians(path, "cpu_time" if args.cpu_time else "real_time")
    if not any(name == "frame" for (name, _, _) in times):
        sys.exit("bench-report: no frame rows in " + path)

    lines, misses = table(times, args.show_offset)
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
