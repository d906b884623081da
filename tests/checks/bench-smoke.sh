#!/usr/bin/env bash
# A smoke run of the benchmark, a CTest test of the release preset's build
# (label bench): bench-report.py runs every row of BUILD_DIR's morvel_bench at
# the two smallest sizes very briefly, once for each tier this CPU has, and
# draws its chart where matplotlib is installed. It checks that the benchmark
# and the report run; it never judges a timing.
#   tests/checks/bench-smoke.sh BUILD_DIR    (default: build/release)
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
build=${1:-build/release}
[[ -x $build/bench/morvel_bench && -x $build/tests/morvel_tiers ]] ||
  fail "no $build/bench/morvel_bench or $build/tests/morvel_tiers (build the release preset)"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
chart=()
# bench-report.py takes Debian's matplotlib from the system's Python if need be.
if python3 -c 'import matplotlib' 2>/dev/null || /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  chart=(--chart "$out/smoke.svg")
else
  echo "bench-smoke: matplotlib is not installed, so the chart is not drawn"
fi
python3 scripts/bench-report.py --bench "$build/bench/morvel_bench" --filter='/(16|256)/|^morvel_version$' --min-time=0.01 --repetitions=2 \
  --cpu=-1 --quiet --out="$out/smoke.json" "${chart[@]}" >"$out/report.md"
grep -E '^\| (lower|frame) ' "$out/report.md"
if ((${#chart[@]})); then
  [[ -s $out/smoke.svg ]] || fail "bench-report.py drew no chart"
fi
echo "bench-smoke: morvel_bench and bench-report.py ran"
