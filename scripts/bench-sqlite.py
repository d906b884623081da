#!/usr/bin/env python3
"""The SQLite extension beside SQLite's own functions: an in-memory table of
rows of mixed-case words (1,000,000 of about 55 bytes by default), and for each
F the time of `SELECT sum(length(F)) FROM t`, best of five runs. The scan
alone (`length(s)`) and `s || ''` (a new text, the least that any function
returning one costs) are the baselines; each style's ratio is to `s || ''`.
Run by hand on a quiet CPU, from the top of the tree after building the
release preset's extension:

    cmake --preset release && cmake --build --preset release --target morvel_sqlite
    taskset -c 10 python3 scripts/bench-sqlite.py

Needs a Python whose sqlite3 module loads extensions (Debian's python3 does).
Figures: docs/performance.md."""

import argparse
import os
import platform
import random
import sqlite3
import sys
import time

STYLES = ("lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title")
WORDS = ("the", "of", "and", "a", "walk", "in", "park", "lord", "rings", "city", "night", "river", "over",
         "between", "stars", "garden", "winter", "to", "house", "silent", "for", "an", "light", "machine")


def row(rng, size):
    words = []
    while sum(map(len, words)) + len(words) < size:
        word = rng.choice(WORDS)
        mixed = "".join(c.upper() if rng.random() < 0.3 else c for c in word)
        words.append(rng.choice((word, word.upper(), word.capitalize(), mixed)))
    return " ".join(words)[:size]


def cpu_name():
    fields = {}
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
            for line in info:
                key, _, value = line.partition(":")
                if not line.strip():
                    break
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        return platform.processor() or "unknown CPU"
    return "%s (family %s, model %s)" % (fields.get("model name"), fields.get("cpu family"), fields.get("model"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--extension", default="build/release/sqlite/morvel.so", help="the built extension")
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--size", type=int, default=55, help="bytes a row")
    parser.add_argument("--runs", type=int, default=5, help="runs of each query; the best is shown")
    args = parser.parse_args()

    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(os.path.splitext(os.path.abspath(args.extension))[0])
    rng = random.Random(28)
    db.execute("CREATE TABLE t(s TEXT)")
    db.executemany("INSERT INTO t VALUES (?)", ((row(rng, args.size),) for _ in range(args.rows)))
    db.commit()
    (total,) = db.execute("SELECT sum(length(s)) FROM t").fetchone()

    functions = [("none (length(s))", "s"), ("s || ''", "s || ''"), ("lower(s)", "lower(s)"),
                 ("upper(s)", "upper(s)")] + [("morvel_%s(s)" % s, "morvel_%s(s)" % s) for s in STYLES]
    print("SQLite %s through Python %s's sqlite3, in memory; %d rows of %.1f bytes on average; %s"
          % (sqlite3.sqlite_version, platform.python_version(), args.rows, total / args.rows, cpu_name()))
    print("SELECT sum(length(F)) FROM t, best of %d\n" % args.runs)
    print("| F | ms | x `s \\|\\| ''` |\n|---|---:|---:|")
    concat = None
    for label, f in functions:
        query = "SELECT sum(length(%s)) FROM t" % f
        best = float("inf")
        for _ in range(args.runs):
            start = time.perf_counter()
            (got,) = db.execute(query).fetchone()
            best = min(best, time.perf_counter() - start)
        if got != total:
            sys.exit("%s gave a length of %d, not %d" % (f, got, total))
        if f == "s || ''":
            concat = best
        ratio = "%.2f" % (best / concat) if concat else ""
        print("| `%s` | %.0f | %s |" % (label.replace("||", "\\|\\|"), best * 1e3, ratio))


if __name__ == "__main__":
    main()
