#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UBSan (no recovery), then
# the threaded tests under ThreadSanitizer, both built with clang, each on
# every x86-64 tier this CPU has in turn (glibc.cpu.hwcaps masks the tiers
# above it; scripts/tiers.sh). The tiers the CPU lacks run there too, built
# against SIMD Everywhere (morvel_core_tests and the fuzz replay).
# Tests that replace malloc (label interposed) are left out.
# Needs: clang libclang-rt-14-dev
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source scripts/tiers.sh
cmake --preset default >/dev/null
cmake --build --preset default --target morvel_tiers >/dev/null
read_tiers build/default

echo "-- AddressSanitizer + UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
for tier in $(machine_tiers); do
  echo "-- the $(tier_label "$tier") tier"
  env $(tier_env "$tier") ctest --preset asan -j"$jobs" -E '^(python\.|morvel_cli$)'
  # The tests driven from Python load the library into the interpreter, so the
  # runtime is preloaded there; the interpreter's own leaks at exit and the
  # quarantine (the Python test watches resident memory) are left out.
  env $(tier_env "$tier") LD_PRELOAD="$(clang -print-file-name=libclang_rt.asan-x86_64.so)" \
    ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan -j"$jobs" -R '^(python\.|morvel_cli$)' --output-on-failure
done

echo "-- ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
# The preset selects the threaded tests; make sure there is one.
count=$(ctest --preset tsan -N | sed -n 's/^Total Tests: //p')
[[ -n $count && $count -gt 0 ]] || fail "no threaded test found for ThreadSanitizer"
for tier in $(machine_tiers); do
  echo "-- the $(tier_label "$tier") tier"
  env $(tier_env "$tier") ctest --preset tsan -j"$jobs"
done
echo "sanitizers: all checks passed"
