#!/usr/bin/env bash
# AArch64: cross-build with aarch64-linux-gnu-g++ (so the NEON forms are the
# ones the exports use) and run the test suite, the fuzz corpus and a
# generated differential run under qemu-user.
# Needs: g++-aarch64-linux-gnu qemu-user googletest
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${MORVEL_JOBS:-6}
toolchain=$PWD/cmake/toolchains/aarch64-linux-gnu.cmake
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

# GoogleTest for the target, built once from Debian's sources into a prefix
# that the aarch64 preset names as GTest_DIR.
gtest_prefix=$PWD/build/aarch64-gtest
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  echo "-- building GoogleTest for aarch64 from /usr/src/googletest"
  cmake -S /usr/src/googletest -B build/aarch64-gtest-build -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build build/aarch64-gtest-build -j"$jobs" >/dev/null
  cmake --install build/aarch64-gtest-build >/dev/null
fi

cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j"$jobs"

# The exports must be the NEON forms: the library holds vector instructions.
lib=build/aarch64/tavrin-morvel.so
neon=$(aarch64-linux-gnu-objdump -d "$lib" | grep -cE $'\t(cmhi|cmeq|addv)\t[vb][0-9]+[.,]' || true)
if ((neon == 0)); then
  echo "error: $lib has no NEON instructions" >&2
  exit 1
fi

ctest --preset aarch64

# A longer generated differential run than the one ctest makes.
"${qemu[@]}" build/aarch64/fuzz/morvel_fuzz_replay --random 30000 0x5eedf00d
if [[ -d build/fuzz/corpus ]]; then
  "${qemu[@]}" build/aarch64/fuzz/morvel_fuzz_replay build/fuzz/corpus
fi

got=$("${qemu[@]}" build/aarch64/tools/morvel title --text "a WALK in the park")
[[ $got == "A Walk in the Park" ]] || { echo "error: morvel title gave '$got'" >&2; exit 1; }
echo "aarch64: all checks passed"
