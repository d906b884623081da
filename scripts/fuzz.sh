#!/usr/bin/env bash
# Fuzz the seven converting exports against the tests' reference forms
# (tests/reference.h), built with clang, libFuzzer, AddressSanitizer and UBSan
# (no recovery), on each x86-64 tier in turn: as it is, then with AVX2 masked
# off in glibc so that the SSE2 forms convert (half the time each).
#   scripts/fuzz.sh                 about 100 s on 2 workers
#   FUZZ_TIME=600 FUZZ_JOBS=4 scripts/fuzz.sh
# Inputs that libFuzzer finds go to build/fuzz/corpus (fuzz/corpus is only
# read); a failing input is written to build/fuzz/artifacts/ and can be
# replayed with: build/fuzz/fuzz/morvel_fuzz FILE
# Needs: clang libclang-rt-14-dev
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${MORVEL_JOBS:-6}
time_limit=${FUZZ_TIME:-100}
workers=${FUZZ_JOBS:-2}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

fuzzer=build/fuzz/fuzz/morvel_fuzz
mkdir -p build/fuzz/corpus build/fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The checked-in corpus first, on its own, as a regression run on both tiers.
"$fuzzer" -runs=0 fuzz/corpus/* 2>&1 | tail -n 1
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 "$fuzzer" -runs=0 fuzz/corpus/* 2>&1 | tail -n 1

fuzz_tier() {
  local name=$1
  shift
  echo "-- fuzzing the $name tier for $((time_limit / 2)) s"
  local status=0
  env "$@" "$fuzzer" build/fuzz/corpus fuzz/corpus \
    -fork="$workers" -max_total_time="$((time_limit / 2))" -max_len=1100 -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/morvel.dict -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 \
    >"build/fuzz/fuzz-$name.log" 2>&1 || status=$?
  grep -vE '^#[0-9]+[[:space:]]+(pulse|NEW|REDUCE)|^[[:space:]]+NEW_FUNC' "build/fuzz/fuzz-$name.log" | tail -n 30 || true
  if ((status != 0)); then
    echo "error: the fuzzer failed on the $name tier (status $status); log in build/fuzz/fuzz-$name.log, inputs in build/fuzz/artifacts/:" >&2
    ls -l build/fuzz/artifacts/ >&2
    exit 1
  fi
}
fuzz_tier default
fuzz_tier sse2 GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2
echo "fuzz: $(find build/fuzz/corpus -type f | wc -l) inputs in build/fuzz/corpus, no failure"
