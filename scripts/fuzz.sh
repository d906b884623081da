#!/usr/bin/env bash
# Fuzz the seven converting exports against the tests' reference forms
# (tests/reference.h), built with clang, libFuzzer, AddressSanitizer and UBSan
# (no recovery), on each x86-64 tier this CPU has in turn, with glibc masking
# the tiers above it (tests/checks/tiers.sh; the time is shared among them). Every
# input also goes through the tier units built against SIMD Everywhere, so
# the tiers the CPU lacks are fuzzed too.
#   scripts/fuzz.sh                 about 100 s on 2 workers
#   FUZZ_TIME=600 FUZZ_JOBS=4 scripts/fuzz.sh
# Inputs that libFuzzer finds go to build/fuzz/corpus (fuzz/corpus is only
# read); a failing input is written to build/fuzz/artifacts/ and can be
# replayed with: build/fuzz/fuzz/morvel_fuzz FILE
# Needs: clang libclang-rt-14-dev
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source tests/checks/tiers.sh
cmake --preset default >/dev/null
cmake --build --preset default --target morvel_tiers >/dev/null
read_tiers build/default
time_limit=${FUZZ_TIME:-100}
workers=${FUZZ_JOBS:-2}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

fuzzer=build/fuzz/fuzz/morvel_fuzz
mkdir -p build/fuzz/corpus build/fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

tiers=($(machine_tiers))
# The checked-in corpus first, on its own, as a regression run on each tier.
for tier in "${tiers[@]}"; do
  log=build/fuzz/corpus-$tier.log
  env $(tier_env "$tier") "$fuzzer" -runs=0 fuzz/corpus/* >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; fail "the corpus fails on the $(tier_label "$tier") tier"; }
  echo "-- the corpus on the $(tier_label "$tier") tier: $(grep -c '^Executed ' "$log") inputs"
done

fuzz_tier() {
  local name=$1
  shift
  echo "-- fuzzing the $(tier_label "$name") tier for $((time_limit / ${#tiers[@]})) s"
  local status=0
  env "$@" "$fuzzer" build/fuzz/corpus fuzz/corpus \
    -fork="$workers" -max_total_time="$((time_limit / ${#tiers[@]}))" -max_len=1100 -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/morvel.dict -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 \
    >"build/fuzz/fuzz-$name.log" 2>&1 || status=$?
  grep -vE '^#[0-9]+[[:space:]]+(pulse|NEW|REDUCE)|^[[:space:]]+NEW_FUNC' "build/fuzz/fuzz-$name.log" | tail -n 30 || true
  if ((status != 0)); then
    ls -l build/fuzz/artifacts/ >&2
    fail "the fuzzer failed on the $name tier (status $status); log in build/fuzz/fuzz-$name.log, inputs (above) in build/fuzz/artifacts/"
  fi
}
for tier in "${tiers[@]}"; do fuzz_tier "$tier" $(tier_env "$tier"); done
echo "fuzz: $(find build/fuzz/corpus -type f | wc -l) inputs in build/fuzz/corpus, no failure"
