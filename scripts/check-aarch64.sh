#!/usr/bin/env bash
# AArch64: cross-build with aarch64-linux-gnu-g++ (so the NEON forms are the
# ones the exports use) and run the test suite, the fuzz corpus and a
# generated differential run under qemu-user.
# Needs: g++-aarch64-linux-gnu qemu-user googletest
set -euo pipefail
source "$(dirname "$0")/lib.sh"
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

cross_gtest aarch64 "$PWD/cmake/toolchains/aarch64-linux-gnu.cmake"

cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j"$jobs"

# The exports must be the NEON forms: the library holds vector instructions.
lib=build/aarch64/tavrin-morvel.so
neon=$(aarch64-linux-gnu-objdump -d "$lib" | grep -cE $'\t(cmhi|cmeq|addv)\t[vb][0-9]+[.,]' || true)
((neon > 0)) || fail "$lib has no NEON instructions"

ctest --preset aarch64

# A longer generated differential run than the one ctest makes.
"${qemu[@]}" build/aarch64/fuzz/morvel_fuzz_replay --random 30000 0x5eedf00d
if [[ -d build/fuzz/corpus ]]; then
  "${qemu[@]}" build/aarch64/fuzz/morvel_fuzz_replay build/fuzz/corpus
fi

expect_title "${qemu[@]}" build/aarch64/tools/morvel
echo "aarch64: all checks passed"
