#!/usr/bin/env python3
"""The Python module beside Python's own methods, with timeit: each style and
the built-in closest to it on the same text, an ASCII str and its bytes, at
18 B, 256 B, 4 KiB and 64 KiB, in one process; printed as a Markdown table
with the CPU, in nanoseconds per call (the best of the repeats).

    taskset -c 4 scripts/bench-python.py            (about a minute)
    scripts/bench-python.py --quick                 (CI: it runs; no timing is judged)

The module is the release preset's (build/release/python), built first with
`cmake --preset release` and its target morvel_python; --build DIR takes the
module from DIR/python instead, as built there.
"""

import argparse
import json
import os
import platform
import subprocess
import sys
import timeit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = (18, 256, 4096, 65536)
# The built-in method set beside each style: the same rule for lower, upper
# and inverse; other rules for sentence and both title styles; none for a
# style not named here.
BUILTINS = {
    "lower": "lower",
    "upper": "upper",
    "inverse": "swapcase",
    "sentence": "capitalize",
    "capitalized": "title",
    "title": "title",
}
# Each style of tests/lists.json (as the core's headers state them), in order.
with open(os.path.join(ROOT, "tests", "lists.json")) as lists:
    PAIRS = [(style["name"], BUILTINS.get(style["name"])) for style in json.load(lists)["styles"]]
PROSE = "a WALK in the Park. The quick BROWN fox jumps over the lazy dog! Of mice and men? "


def cpu_name():
    fields = {}
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
                if not line.strip():
                    break
    except OSError:
        return platform.processor() or platform.machine()
    name = fields.get("model name", platform.machine())
    if "cpu family" in fields:
        name += " (family %s model %s)" % (fields["cpu family"], fields.get("model", "?"))
    return name


def best_ns(stmt, namespace, target, repeat):
    timer = timeit.Timer(stmt, globals=namespace)
    number = 1
    while timer.timeit(number) < target:
        number *= 4
    return min(timer.repeat(repeat, number)) / number * 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="a brief run, for CI")
    parser.add_argument("--build", help="a build directory whose python/ holds the module")
    args = parser.parse_args()
    build = args.build
    if build is None:
        build = os.path.join(ROOT, "build", "release")
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            subprocess.check_call(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", build, "--target", "morvel_python"], cwd=ROOT,
                              stdout=subprocess.DEVNULL)
    sys.path.insert(0, os.path.join(os.path.abspath(build), "python"))
    import morvel

    target, repeat = (0.002, 1) if args.quick else (0.05, 5)
    try:
        cpus = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    except AttributeError:
        cpus = "?"
    print("CPU: %s; pinned to CPU %s; Python %s; %s" % (
        cpu_name(), cpus, platform.python_version(), os.path.relpath(morvel._morvel.__file__, ROOT)))
    if os.environ.get("GLIBC_TUNABLES"):
        print("GLIBC_TUNABLES=%s" % os.environ["GLIBC_TUNABLES"])
    print("ns per call, best of %d; `t.method()` beside `style(t)`, the style's name bound as a global"
          % repeat)
    print()
    print("| style | built-in | size | str built-in | str morvel | ratio | bytes built-in | bytes morvel | ratio |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for style, builtin in PAIRS:
        for size in SIZES:
            text = (PROSE * (size // len(PROSE) + 1))[:size]
            cells = []
            for sample in (text, text.encode()):
                namespace = {"t": sample, style: getattr(morvel, style)}
                mine = best_ns("%s(t)" % style, namespace, target, repeat)
                if builtin is None:
                    cells += ["-", "%.0f" % mine, "-"]
                    continue
                theirs = best_ns("t.%s()" % builtin, namespace, target, repeat)
                cells += ["%.0f" % theirs, "%.0f" % mine, "%.2f" % (mine / theirs)]
            size_name = "%d KiB" % (size >> 10) if size >= 1024 else "%d B" % size
            print("| %s | %s | %s | %s |" % (style, builtin and builtin + "()" or "-", size_name,
                                             " | ".join(cells)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
