#!/usr/bin/env bash
# Windows x64: cross-build the DLL and the morvel host with MinGW-w64, check
# the DLL's export table and imports and its AVX2 tier's code, then run under
# wine a host that loads the DLL by name, the morvel host itself, and the test
# suite (which runs each tier the CPU has).
# Needs: g++-mingw-w64-x86-64 wine64
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=build/mingw

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$jobs"

dll=$build/tavrin-morvel.dll
exe=$build/tools/morvel.exe

# Exactly the nine names, undecorated.
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
               on && /^[[:space:]]*$/ {on = 0}
               on && match($0, /\][[:space:]]+[^[:space:]]+$/) {print substr($0, RSTART + 1)}' <<<"$dump" |
          tr -d '[:blank:]' | sort)
want=$(printf '%s\n' morvel_alternating morvel_capitalized morvel_free morvel_inverse morvel_lower \
                     morvel_sentence morvel_title morvel_upper morvel_version)
if [[ $exports != "$want" ]]; then
  diff <(echo "$want") <(echo "$exports") >&2 || true
  fail "$dll does not export exactly the nine names"
fi
echo "-- $dll exports: $(echo $exports)"

# No MinGW runtime DLL beside the DLL or the host: only system DLLs.
for f in "$dll" "$exe"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "-- $f imports: $(echo $imports)"
  while read -r name; do
    case ${name,,} in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | shell32.dll | api-ms-win-*.dll | tavrin-morvel.dll) ;;
      *) fail "$f depends on $name" ;;
    esac
  done <<<"$imports"
done

# The AVX2 tier of the DLL in build directory $1. Only its functions
# (morvel::avx2) hold VEX instructions, and its object moves no vector to or
# from the stack with an aligned move: Win64 keeps the stack aligned to 16
# bytes and GCC does not realign it for 32-byte spills, so the unit is
# assembled with -muse-unaligned-vector-move.
check_avx2_tier() {
  local build=$1 dll=$1/tavrin-morvel.dll vex outside inside aligned bmi
  vex=$(x86_64-w64-mingw32-objdump -d --no-show-raw-insn -C "$dll" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
    /^ +[0-9a-f]+:\t/ { split($0, f, "\t"); m = f[2]; sub(/ .*/, "", m); if (m ~ /^v/) vex[name]++ }
    END { for (n in vex) print vex[n] "\t" n }')
  outside=$(awk -F'\t' '$2 !~ /(^|[ *&])morvel::avx2::/' <<<"$vex")
  [[ -z $outside ]] || fail "VEX instructions outside the AVX2 tier of $dll:"$'\n'"$outside"
  inside=$(grep -c . <<<"$vex" || true)
  ((inside > 0)) || fail "the AVX2 tier of $dll holds no VEX instructions (is it built?)"
  local avx2_object=$build/CMakeFiles/morvel_tier_avx2.dir/src/avx2.cpp.obj
  grep -A3 "^build CMakeFiles/morvel_tier_avx2.dir/src/avx2.cpp.obj:" "$build/build.ninja" | grep -q -- -muse-unaligned-vector-move ||
    fail "$avx2_object is not assembled with -muse-unaligned-vector-move"
  aligned=$(x86_64-w64-mingw32-objdump -d --no-show-raw-insn "$avx2_object" |
            grep -E $'\tv?mov(dqa|dqa32|dqa64|aps|apd|ntdq|ntdqa|ntps|ntpd) .*\(%r[sb]p\)' || true)
  [[ -z $aligned ]] || fail "aligned vector moves to or from the stack in $avx2_object:"$'\n'"$aligned"
  # Windows reports AVX2 but not BMI1 or BMI2, so the unit is compiled without
  # them. (GCC's tzcnt for a count of trailing zeros, which objdump shows, is
  # rep bsf: where BMI1 is missing it runs as bsf, with the same result for
  # every nonzero input, the only ones the count is taken of.)
  bmi=$(x86_64-w64-mingw32-objdump -d --no-show-raw-insn "$avx2_object" |
        awk -F'\t' 'NF >= 2 { split($2, m, " "); if (m[1] ~ /^(andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|lzcnt)$/) print }')
  [[ -z $bmi ]] || fail "BMI instructions in $avx2_object, which Windows cannot tell the CPU has:"$'\n'"$bmi"
  echo "-- $dll: VEX instructions in $inside functions, all in morvel::avx2; no aligned vector move on the stack; no BMI"
}
check_avx2_tier "$build"

# The same cross-build configured without a toolchain file, as a newcomer
# might (CMAKE_SYSTEM_PROCESSOR is then empty): the build decides from what
# the compiler targets, so it has the same tiers, with their flags.
plain_build=build/mingw-plain
cmake -S . -B "$plain_build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++ -DCMAKE_BUILD_TYPE=Release >"$plain_build.log" 2>&1 ||
  { tail -n 30 "$plain_build.log" >&2; fail "configuring the cross-build without a toolchain file failed"; }
grep -q -- '-- morvel: CPU tiers avx2;sse2$' "$plain_build.log" ||
  fail "the cross-build without a toolchain file has not the tiers avx2 and sse2: $(grep 'CPU tiers' "$plain_build.log")"
cmake --build "$plain_build" -j"$jobs" --target tavrin-morvel morvel >>"$plain_build.log" 2>&1 ||
  { tail -n 30 "$plain_build.log" >&2; fail "the cross-build without a toolchain file failed"; }
check_avx2_tier "$plain_build"


wine=$(command -v wine64 || true)
[[ -n $wine ]] || { [[ -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64; } || true
[[ -n $wine ]] || wine=$(command -v wine) || fail "wine is not installed"
wine_dir=$(dirname "$(readlink -f "$wine")")
# Without its preloader wine reserves its part of the low address space only
# once the kernel has placed the heap, which it puts anywhere in a gigabyte
# above the loader: now and then (one process in 2000 here) on the page wine
# needs, and that process exits 1 before the program starts.
[[ -x $wine_dir/wine64-preloader || -x $wine_dir/wine-preloader ]] ||
  fail "no wine preloader beside $wine: one wine process in 2000 would fail to start (Debian: wine64-preloader)"
wineserver=$wine_dir/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver) || fail "no wineserver beside $wine or on PATH"

# One wineserver for the whole run, in a prefix of its own, kept until the
# end: Debian's starts it with -p0, so that it would otherwise exit, and be
# started again, each time no wine process is left; it is stopped and waited
# for before the prefix is removed.
run=$(mktemp -d)
trap '"$wineserver" -k >/dev/null 2>&1 || true; "$wineserver" -w >/dev/null 2>&1 || true; rm -rf "$run"' EXIT
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir "$WINEPREFIX"
"$wineserver" -p
x86_64-w64-mingw32-gcc -std=c99 -O2 -Wall -Wextra -Werror -static \
  scripts/windows/cpu_features.c -o "$build/cpu_features.exe"
cp "$dll" "$build/morvel_dlopen_host.exe" "$build/cpu_features.exe" "$exe" "$run/"

echo "-- wine: $wine"
# The exports take the AVX2 tier under wine only if wine reports the feature
# that the CPU has; the test suite then runs the tiers below it directly.
features=$(cd "$run" && "$wine" cpu_features.exe | tr -d '\r')
echo "-- wine reports: $(echo $features)"
if grep -qw avx2 /proc/cpuinfo && [[ $features != *"avx2 1"* ]]; then
  fail "this CPU has AVX2 but wine does not report it: the AVX2 tier would not run"
fi
# The host that loads the DLL by its name (tests/install/dlopen.c, built by the preset).
(cd "$run" && "$wine" morvel_dlopen_host.exe tavrin-morvel.dll)

(cd "$run" && expect_title "$wine" morvel.exe)
# Standard input to standard output byte for byte, CR LF and all.
got=$(cd "$run" && printf 'hello\r\nw\xc3\xa9rld. bye' | "$wine" morvel.exe sentence | od -An -tx1 | tr -d ' \n')
want=$(printf 'Hello\r\nw\xc3\xa9rld. Bye' | od -An -tx1 | tr -d ' \n')
[[ $got == "$want" ]] || fail "morvel.exe sentence on standard input gave bytes $got, want $want"
# FILE operands, a missing one named, and --in-place refused with a message.
printf 'of it\r\nthe END' >"$run/notes.txt"
got=$(cd "$run" && "$wine" morvel.exe --lines title notes.txt missing.txt 2>"$run/err" | od -An -tx1 | tr -d ' \n') &&
  fail "morvel.exe with a missing FILE exited 0"
want=$(printf 'Of It\r\nThe End' | od -An -tx1 | tr -d ' \n')
[[ $got == "$want" ]] || fail "morvel.exe --lines title notes.txt gave bytes $got, want $want"
grep -q 'missing.txt' "$run/err" || fail "morvel.exe did not name the missing FILE: $(cat "$run/err")"
status=0
(cd "$run" && "$wine" morvel.exe -i upper notes.txt 2>"$run/err") || status=$?
((status == 1)) && grep -q 'not supported on Windows' "$run/err" ||
  fail "morvel.exe -i gave status $status and '$(cat "$run/err")'"

# The GoogleTest suite, cross-built (GoogleTest too, once, from Debian's
# sources) and run under wine by ctest, the test of the command-line host
# (tests/cli_test.py driving morvel.exe) among them.
cross_gtest mingw "$PWD/cmake/toolchains/mingw-w64-x86_64-posix.cmake" -Dgtest_disable_pthreads=ON
cmake --preset mingw-tests >/dev/null
cmake --build --preset mingw-tests -j"$jobs"
ctest --preset mingw-tests
# The exports take the fastest tier that wine reports (there are no glibc
# tunables to mask it); the core's test program calls each tier's table that
# the build and the CPU have directly, so under wine it runs the tiers below.
listed=$(ctest --preset mingw-tests -N)
[[ -f build/mingw-tests/tests/morvel_core_tests.exe ]] && grep -q ' Core\.' <<<"$listed" ||
  fail "no test of morvel_core_tests.exe ran: under wine only the exports' tier would run"
echo "-- every tier of the build that this CPU has ran under wine in morvel_core_tests.exe"
echo "windows: all checks passed"
