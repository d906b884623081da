#!/usr/bin/env bash
# The morvel tool against `cat` (the floor of any filter: it only reads and
# writes) and `tr a-z A-Z`, on files made under COMPARE_DIR (default /tmp):
#   prose  English-like prose, lines of 40 to 110 bytes;
#   lines  short real lines: this machine's C headers (/usr/include) and
#          licences (/usr/share/common-licenses), over and over;
#   nuls   NUL bytes only, each of which ends a text;
#   utf16  the prose as UTF-16 (every other byte a NUL).
# Every style, whole and --lines, reads the file on standard input and writes
# to /dev/null. The commands take turns, round after round, so that a change
# in the machine's load falls on all of them alike; each one's median wall
# time is printed, with its ratio to cat, to tr and (--lines) to whole mode,
# and beside it the core's own time on the same file, converted block by block
# as the tool converts it (bench/morvel_blocks), and what is left of the
# tool's time once cat's (the reads and writes) and the core's are taken off:
# what the tool itself costs.
#
#   scripts/compare-tr.sh                     512 MiB of prose and of lines, 100 MiB
#                                             of NULs and of UTF-16, 7 rounds
#   COMPARE_MIB=8 COMPARE_RUNS=2 scripts/compare-tr.sh     a brief run (CI)
#   COMPARE_CPU=8 scripts/compare-tr.sh       every command pinned to CPU 8
#   COMPARE_DIR=/dev/shm scripts/compare-tr.sh   the files in memory, where /tmp is a disk
#   GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F scripts/compare-tr.sh
#                                             the core's next tier down (-AVX2: SSE2)
#
# Builds the tool and morvel_blocks with the release preset (build/release),
# unless MORVEL_TOOL names the tool (and MORVEL_BLOCKS morvel_blocks; the
# release preset's test compare-tr names both). Needs: python3
set -euo pipefail
source "$(dirname "$0")/lib.sh"
mib=${COMPARE_MIB:-512}
nul_mib=${COMPARE_NUL_MIB:-$((mib < 100 ? mib : 100))}
runs=${COMPARE_RUNS:-7}

host=${MORVEL_TOOL:-}
blocks=${MORVEL_BLOCKS:-}
if [[ -z $host ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target morvel morvel_blocks >/dev/null
  host=$PWD/build/release/tools/morvel
  blocks=$PWD/build/release/bench/morvel_blocks
fi

work=$(mktemp -d "${COMPARE_DIR:-/tmp}/morvel-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$mib" "$nul_mib" <<'EOF'
import os, random, sys
work, mib, nul_mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = mib << 20

def fill(path, unit):
    with open(path, "wb") as f:
        f.write(unit * (size // len(unit)) + unit[: size % len(unit)])

# Sentences of words from 1 to 11 bytes, minor words among them, mixed case,
# digits, some UTF-8, lines of 40 to 110 bytes.
rng = random.Random(1)
words = ("the a an and of to in it is on at by or for as if up so yet but nor "
         "walk park river Morning LIGHT quietly window stone garden 3rd 1024 "
         "caf\u00e9 \u00e9t\u00e9 na\u00efve market letters question yesterday").split()
out, line = [], []
for _ in range(20000):
    sentence = [rng.choice(words) for _ in range(rng.randint(3, 14))]
    sentence[0] = sentence[0].capitalize()
    for word in sentence:
        line.append(word)
        if sum(len(w) + 1 for w in line) > rng.randint(40, 110):
            out.append(" ".join(line) + "\n")
            line = []
    line[-1:] = [line[-1] + rng.choice(".!?")] if line else []
fill(os.path.join(work, "prose"), "".join(out).encode())
with open(os.path.join(work, "nuls"), "wb") as f:
    f.write(bytes(nul_mib << 20))
size = nul_mib << 20
fill(os.path.join(work, "utf16"), "".join(out).encode("utf-16-le"))
size = mib << 20

# The machine's own text, in a fixed order, NUL bytes dropped.
def machine_text(limit):
    parts, total = [], 0
    for root in ("/usr/share/common-licenses", "/usr/include"):
        for d, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(d, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    with open(path, "rb") as f:
                        parts.append(f.read().replace(b"\0", b""))
                    total += len(parts[-1])
                    if total >= limit:
                        return b"".join(parts)
    return b"".join(parts)
fill(os.path.join(work, "lines"), machine_text(min(size, 64 << 20)))
EOF

python3 - "$work" "$host" "$runs" "$mib" "${COMPARE_CPU:-}" "$nul_mib" "$blocks" <<'EOF'
import json, os, statistics, subprocess, sys, time
work, host, runs, mib, cpu, nul_mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6]
blocks = sys.argv[7]
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown CPU")
styles = [style["name"] for style in json.load(open("tests/lists.json"))["styles"]]
commands = [("cat", ["cat"]), ("tr a-z A-Z", ["tr", "a-z", "A-Z"])]
commands += [("morvel " + s, [host, s]) for s in styles]
commands += [("morvel --lines " + s, [host, "--lines", s]) for s in styles]
pin = ["taskset", "-c", cpu] if cpu else []

def once(argv, path):
    with open(path, "rb") as src, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        p = subprocess.Popen(pin + argv, stdin=src, stdout=sink)
        status = p.wait()
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv} exited {status}")
    return elapsed

files = (("prose", "prose", mib), ("short real lines", "lines", mib), ("NULs", "nuls", nul_mib),
         ("UTF-16 prose", "utf16", nul_mib))
for label, name, size_mib in files:
    path = os.path.join(work, name)
    with open(path, "rb") as f:
        data = f.read()
    mean_line = len(data) / max(1, data.count(b"\n"))
    del data
    times = {c: [] for c, _ in commands}
    for c, argv in commands:  # a warm-up round
        once(argv, path)
    for _ in range(runs):
        for c, argv in commands:
            times[c].append(once(argv, path))
    med = {c: statistics.median(v) for c, v in times.items()}
    core = {}  # the core's own seconds, by command
    if blocks:
        lines = subprocess.run(pin + [blocks, path], check=True, capture_output=True, text=True).stdout
        for line in lines.splitlines():
            style, mode, ms = line.split()
            core["morvel " + ("--lines " if mode == "lines" else "") + style] = float(ms) / 1000
    where = f", pinned to CPU {cpu}" if cpu else ""
    if os.environ.get("GLIBC_TUNABLES"):
        where += f", GLIBC_TUNABLES={os.environ['GLIBC_TUNABLES']}"
    print(f"\n{size_mib} MiB of {label} (mean line {mean_line:.1f} bytes) to /dev/null, "
          f"median of {runs} alternating runs{where}, {model}\n")
    print("| command | time (ms) | × cat | × tr | × whole | core (ms) | rest (ms) |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for c, _ in commands:
        whole = med[c.replace("--lines ", "")] if "--lines" in c else None
        ratio = f"{med[c] / whole:.2f}" if whole else ""
        own = f"{core[c] * 1000:.1f} | {(med[c] - med['cat'] - core[c]) * 1000:.1f}" if c in core else " | "
        print(f"| `{c}` | {med[c] * 1000:.0f} | {med[c] / med['cat']:.2f} | {med[c] / med['tr a-z A-Z']:.2f} "
              f"| {ratio} | {own} |")
EOF
