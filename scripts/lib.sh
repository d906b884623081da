# What every script of scripts/ shares. Sourced, not run, after `set -euo
# pipefail`, as: source "$(dirname "$0")/lib.sh"
# It makes the top of the source tree the working directory and defines:
#
#   say TEXT...           a progress line: "-- TEXT"
#   fail TEXT...          "NAME: error: TEXT" on standard error, then exit 1
#                         (NAME is the script's, without .sh)
#   jobs                  how many compile jobs a build runs: MORVEL_JOBS, or the
#                         hidden build preset "jobs" of CMakePresets.json
#   expect_title CMD...   runs CMD title --text "a WALK in the park" and fails
#                         unless it prints "A Walk in the Park" (a CR before
#                         the newline, as a Windows program writes, is dropped)
#   cross_gtest NAME TOOLCHAIN [CMAKE_ARG]...
#                         GoogleTest for a cross toolchain, built once from
#                         Debian's sources (/usr/src/googletest) and installed
#                         into build/NAME-gtest, where the preset that runs
#                         the tests with it looks for it (its GTest_DIR)

cd "$(dirname "${BASH_SOURCE[0]}")/.."
morvel_script=$(basename "$0" .sh)
jobs=${MORVEL_JOBS:-$(sed -nE 's/.*"name": "jobs",.*"jobs": ([0-9]+).*/\1/p' CMakePresets.json)}
[[ $jobs =~ ^[0-9]+$ ]] || { echo "$morvel_script: error: no build preset \"jobs\" in CMakePresets.json" >&2; exit 1; }

say() { echo "-- $*"; }
fail() { echo "$morvel_script: error: $*" >&2; exit 1; }

expect_title() {
  local got
  got=$("$@" title --text "a WALK in the park")
  got=${got%$'\r'}
  [[ $got == "A Walk in the Park" ]] || fail "$* title --text \"a WALK in the park\" gave '$got'"
}

cross_gtest() {
  local name=$1 toolchain=$2 prefix=$PWD/build/$1-gtest
  shift 2
  [[ -f $prefix/lib/cmake/GTest/GTestConfig.cmake ]] && return
  say "building GoogleTest for $name from /usr/src/googletest"
  [[ -d /usr/src/googletest ]] || fail "no /usr/src/googletest (Debian: googletest)"
  cmake -S /usr/src/googletest -B "build/$name-gtest-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "build/$name-gtest-build" -j"$jobs" >/dev/null
  cmake --install "build/$name-gtest-build" >/dev/null
}
