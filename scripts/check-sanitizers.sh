#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UBSan (no recovery), then
# the threaded test under ThreadSanitizer, both built with clang.
# Tests that replace malloc (label interposed) are left out.
# Needs: clang libclang-rt-14-dev
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${MORVEL_JOBS:-6}

echo "-- AddressSanitizer + UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs" -E '^(python\.|morvel_cli$)'
# The generated, boundary and threaded tests again on the SSE2 tier.
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 ctest --preset asan -j"$jobs" -R '^(Generated|Bounds|Styles|Threads)\.'
# The tests driven from Python load the library into the interpreter, so the
# runtime is preloaded there; the interpreter's own leaks at exit and the
# quarantine (the Python test watches resident memory) are left out.
LD_PRELOAD=$(clang -print-file-name=libclang_rt.asan-x86_64.so) \
ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j"$jobs" -R '^(python\.|morvel_cli$)' --output-on-failure

echo "-- ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
# The preset selects the threaded tests; make sure there is one.
count=$(ctest --preset tsan -N | sed -n 's/^Total Tests: //p')
if [[ -z $count || $count -eq 0 ]]; then
  echo "error: no threaded test found for ThreadSanitizer" >&2
  exit 1
fi
ctest --preset tsan -j"$jobs"
echo "sanitizers: all checks passed"
