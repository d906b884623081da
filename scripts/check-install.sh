#!/usr/bin/env bash
# Install morvel into a temporary prefix, move the prefix elsewhere, and use it
# every way a host does: the installed morvel tool, C and C++ consumers through
# find_package (one through morvel.hpp), a C consumer through pkg-config and a
# dlopen host. No installed file may name the build machine's paths.
# Then a parent project that builds morvel from source with add_subdirectory.
#
#   scripts/check-install.sh        (the install-check preset: build/install-check)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$PWD
build_dir=$source_dir/build/install-check
work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

cc=${CC:-cc}

say "build and install into $work/stage"
cmake --preset install-check >/dev/null
cmake --build --preset install-check -j"$jobs" >/dev/null
cmake --install "$build_dir" --prefix "$work/stage" >/dev/null
(cd "$work/stage" && find . -type f -o -type l | sort)

say "no installed file names the source, build or install directory"
for dir in "$source_dir" "$build_dir" "$work/stage"; do
  if grep -rIl -F -- "$dir" "$work/stage"; then
    fail "the files above name $dir"
  fi
done
if command -v readelf >/dev/null; then
  while IFS= read -r -d '' file; do
    if readelf -d "$file" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -v -F '[$ORIGIN/../lib]'; then
      fail "$file has a run path other than \$ORIGIN/../lib"
    fi
  done < <(find "$work/stage" -type f -perm -u+x -print0)
fi

# Somewhere else, at another depth: nothing may depend on where it was made.
mkdir -p "$work/moved/to"
mv "$work/stage" "$work/moved/to/prefix"
prefix=$work/moved/to/prefix
unset LD_LIBRARY_PATH DYLD_LIBRARY_PATH MORVEL_LIBRARY
library=$(find "$prefix" -name 'tavrin-morvel.so' -o -name 'tavrin-morvel.dylib' | head -n 1)
[ -n "$library" ] || fail "no library under $prefix"
libdir=$(dirname "$library")
say "moved to $prefix; library $library"

say "the installed morvel tool"
expect_title "$prefix/bin/morvel"
got=$(printf 'WHAT?yes!no' | "$prefix/bin/morvel" sentence)
[ "$got" = "What?Yes!No" ] || fail "morvel sentence gave '$got'"
"$prefix/bin/morvel" --version
[ -f "$prefix/share/man/man1/morvel.1" ] || fail "the man page is not installed in share/man/man1"
[ -f "$prefix/share/doc/morvel/LICENSE" ] || fail "the licence is not installed in share/doc/morvel"
for file in bash-completion/completions/morvel zsh/site-functions/_morvel fish/vendor_completions.d/morvel.fish; do
  [ -f "$prefix/share/$file" ] || fail "the completion share/$file is not installed"
done

say "C and C++ consumers through find_package, one of them through morvel.hpp"
[ -f "$prefix/include/morvel.hpp" ] || fail "morvel.hpp is not installed beside morvel.h"
cmake -S tests/install -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer_c"
"$work/consumer/consumer_cxx"
"$work/consumer/consumer_hpp"
# The version file refuses another major version.
if cmake -S tests/install -B "$work/consumer-v2" -DCMAKE_PREFIX_PATH="$prefix" \
     -DMORVEL_WANT_VERSION=2.0 >/dev/null 2>&1; then
  fail "find_package(morvel 2.0) accepted version 1"
fi

say "C consumer through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion morvel)" = 1.0.0 ] || fail "pkg-config --modversion morvel"
pc_libdir=$(pkg-config --variable=libdir morvel)
[ "$(cd "$pc_libdir" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] || fail "pkg-config libdir is $pc_libdir"
# shellcheck disable=SC2046
"$cc" -std=c89 -pedantic -Wall -Wextra -Werror tests/install/consumer.c -o "$work/pc_consumer" \
  -I"$work/consumer" $(pkg-config --cflags --libs morvel) -Wl,-rpath,"$pc_libdir"
"$work/pc_consumer"

say "a host that loads the library at run time"
"$cc" -std=c89 -pedantic -Wall -Wextra -Werror tests/install/dlopen.c -o "$work/dlopen_host" -I"$work/consumer" -ldl
"$work/dlopen_host" "$library"

say "a parent project that adds the source tree with add_subdirectory"
# Configured without a build type, which must stay empty; the parent's
# CMakeLists.txt fails if morvel adds its tool, tests or settings.
cmake -S tests/subproject -B "$work/parent" -G Ninja >/dev/null
cmake --build "$work/parent" >/dev/null
[ ! -e "$work/parent/morvel/tools" ] || fail "the tool's directory was built under the parent"
"$work/parent/parent_c"
"$work/parent/parent_hpp"

echo "check-install: all passed"
