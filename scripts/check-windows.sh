#!/usr/bin/env bash
# Windows x64: cross-build the DLL and the morvel host with MinGW-w64, check
# the DLL's export table and imports, then run under wine a host that loads
# the DLL by name, the morvel host itself, and the test suite.
# Needs: g++-mingw-w64-x86-64 wine64
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${MORVEL_JOBS:-6}
build=build/mingw

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$jobs"

dll=$build/tavrin-morvel.dll
exe=$build/tools/morvel.exe
fail() { echo "error: $*" >&2; exit 1; }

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

# The host that loads the DLL by name, linked like the project's programs,
# with the sample conversions of tests/vectors.tsv as a header.
cmake -DOUTPUT="$build/vectors/morvel_vectors.h" -P tests/vectors.cmake
x86_64-w64-mingw32-gcc -std=c99 -O2 -Wall -Wextra -Werror -static -I"$build/vectors" \
  scripts/windows/dll_host.c -o "$build/dll_host.exe"

wine=$(command -v wine64 || true)
[[ -n $wine ]] || { [[ -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64; } || true
[[ -n $wine ]] || wine=$(command -v wine) || fail "wine is not installed"

run=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$run"' EXIT
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cp "$dll" "$build/dll_host.exe" "$exe" "$run/"

echo "-- wine: $wine"
(cd "$run" && "$wine" dll_host.exe)

got=$(cd "$run" && "$wine" morvel.exe title "a WALK in the park" | tr -d '\r')
[[ $got == "A Walk in the Park" ]] || fail "morvel.exe title gave '$got'"
# Standard input to standard output byte for byte, CR LF and all.
got=$(cd "$run" && printf 'hello\r\nw\xc3\xa9rld. bye' | "$wine" morvel.exe sentence | od -An -tx1 | tr -d ' \n')
want=$(printf 'Hello\r\nw\xc3\xa9rld. Bye' | od -An -tx1 | tr -d ' \n')
[[ $got == "$want" ]] || fail "morvel.exe sentence on standard input gave bytes $got, want $want"

# The GoogleTest suite, cross-built (GoogleTest too, once, from Debian's
# sources) and run under wine by ctest. The test of the command-line host is
# left out: main()'s arguments come in the ANSI code page on Windows, so a
# UTF-8 argument does not reach morvel.exe byte for byte.
gtest_prefix=$PWD/build/mingw-gtest
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  echo "-- building GoogleTest for Windows from /usr/src/googletest"
  cmake -S /usr/src/googletest -B build/mingw-gtest-build -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64-posix.cmake" -DCMAKE_BUILD_TYPE=Release \
    -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build build/mingw-gtest-build -j"$jobs" >/dev/null
  cmake --install build/mingw-gtest-build >/dev/null
fi
cmake --preset mingw-tests >/dev/null
cmake --build --preset mingw-tests -j"$jobs"
ctest --preset mingw-tests
echo "windows: all checks passed"
