#!/usr/bin/env bash
# AArch64: cross-build with aarch64-linux-gnu-g++ (so the NEON forms are the
# ones the exports use) and run the test suite, the fuzz corpus and a
# generated differential run under qemu-user.
# Needs: g++-aarch64-linux-gnu qemu-user googletest
set -euo pipefail
source "$(dirname "$0")/lib.sh"

cross_gtest aarch64 "$PWD/cmake/toolchains/aarch64-linux-gnu.cmake"

# The suite under qemu-user, and the tests of port.cmake: the NEON forms in
# the library, a longer generated differential run, the inputs that the fuzz
# preset found (build/fuzz/corpus) and the tool's title.
cmake --workflow --preset aarch64
echo "aarch64: all checks passed"
