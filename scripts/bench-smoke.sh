#!/usr/bin/env bash
# A smoke run of the benchmark for CI: build the release preset's morvel_bench,
# run every row at the two smallest sizes very briefly, on both x86-64 tiers,
# and read the output with bench-report.py. It checks that the benchmark and the report run; it
# never judges a timing.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release
cmake --build --preset release --target morvel_bench

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
build/release/bench/morvel_bench \
  --benchmark_filter='/(16|256)/|^morvel_version$' \
  --benchmark_min_time=0.01 \
  --benchmark_repetitions=2 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/smoke.json" --benchmark_out_format=json
# The SSE2 tier: the same rows with AVX2 masked off in glibc.
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 build/release/bench/morvel_bench \
  --benchmark_filter='^(frame|morvel_[a-z]+)/(16|256)/' \
  --benchmark_min_time=0.01 --benchmark_repetitions=2 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/smoke-sse2.json" --benchmark_out_format=json >/dev/null
python3 scripts/bench-report.py --json "$out/smoke.json" --sse2-json "$out/smoke-sse2.json" >/dev/null
echo "bench-smoke: morvel_bench and bench-report.py ran"
