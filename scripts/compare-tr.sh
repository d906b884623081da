#!/usr/bin/env bash
# The morvel host against `tr a-z A-Z`: make a file of English-like prose
# under /tmp, time tr and every style (whole, then --lines) on it with
# output to /dev/null in one hyperfine run, print a table of the times and
# each one's ratio to tr's, and delete the file.
#
#   scripts/compare-tr.sh                     512 MiB, 5 runs of each command
#   COMPARE_MIB=8 COMPARE_RUNS=2 scripts/compare-tr.sh     a brief run (CI)
#
# Builds the host in build/compare (Release, Ninja). Needs: hyperfine python3
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${COMPARE_MIB:-512}
runs=${COMPARE_RUNS:-5}
jobs=${MORVEL_JOBS:-6}
build=build/compare

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target morvel >/dev/null
host=$PWD/$build/tools/morvel

work=$(mktemp -d /tmp/morvel-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
text=$work/prose.txt

# Sentences of words from 1 to 11 bytes, minor words among them, mixed
# case, digits, some UTF-8, lines of 40 to 110 bytes.
python3 - "$text" "$mib" <<'EOF'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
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
unit = "".join(out).encode()
size = mib << 20
with open(path, "wb") as f:
    f.write(unit * (size // len(unit)) + unit[: size % len(unit)])
EOF

styles=(lower upper inverse alternating sentence capitalized title)
commands=("tr a-z A-Z <'$text' >/dev/null")
names=("tr a-z A-Z")
for s in "${styles[@]}"; do commands+=("'$host' $s <'$text' >/dev/null"); names+=("morvel $s"); done
for s in "${styles[@]}"; do commands+=("'$host' --lines $s <'$text' >/dev/null"); names+=("morvel --lines $s"); done
args=()
for i in "${!commands[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" "${args[@]}" >&2

python3 - "$work/times.json" "$mib" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
tr = results[0]["mean"]
print(f"\n{sys.argv[2]} MiB of prose to /dev/null, mean of {len(results[0]['times'])} runs\n")
print("| command | time (s) | ± (s) | × tr |")
print("|---|---:|---:|---:|")
for r in results:
    print(f"| `{r['command']}` | {r['mean']:.3f} | {r['stddev'] or 0:.3f} | {r['mean'] / tr:.2f} |")
EOF
