#!/usr/bin/env bash
# The Debian packages of debian/: tavrin-morvel (the library), tavrin-morvel-dev
# (the headers, the CMake package, morvel.pc), morvel (the tool, its man
# page and completions), libsqlite3-mod-morvel (the SQLite extension) and
# postgresql-VERSION-morvel (the PostgreSQL extension, for each server version
# of debian/pgversions the machine has). Builds them from a copy of the tree
# (dpkg-buildpackage writes beside the source directory), checks them with lintian (no error and no warning
# that debian/*.lintian-overrides does not explain), installs them with dpkg -i
# on the system's own paths and uses them there: the tool converts, `man
# morvel` shows its page, the sqlite3 shell and Python's sqlite3 load the
# SQLite extension by its bare name (`.load morvel`), C and C++ consumers
# build against the installed headers through find_package and through pkg-config and run with the
# library found on the loader's default path; a scratch server of each
# PostgreSQL version (initdb as nobody in a temporary directory, no TCP) runs
# CREATE EXTENSION morvel and a query. Then removes them (dpkg -r) and
# checks that none of their files is left and that dpkg keeps nothing of them
# for a purge.
#
#   scripts/check-deb.sh      (as root; build/deb; the packages must not be
#                              installed already)
# Needs dpkg-dev, debhelper, lintian, man-db, pkg-config, setpriv, bash-completion, zsh, fish and the
# build's own packages (scripts/packages-dev.txt: postgresql-server-dev-all,
# libsqlite3-dev), and the sqlite3 shell.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(tavrin-morvel tavrin-morvel-dev morvel libsqlite3-mod-morvel)
mapfile -t pg_versions < <(pg_buildext supported-versions)
((${#pg_versions[@]})) || fail "no PostgreSQL server of debian/pgversions ($(tr '\n' ' ' <debian/pgversions)) on this machine"
for version in "${pg_versions[@]}"; do packages+=("postgresql-$version-morvel"); done
out=$PWD/build/deb
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[[ $(id -u) == 0 ]] || fail "dpkg -i needs root"
installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q ' installed$'; }
for package in "${packages[@]}"; do
  ! installed "$package" || fail "$package is installed already; this check installs and purges it (dpkg --purge $package)"
done

say "dpkg-buildpackage in a copy of the tree: $out/src"
rm -rf "$out"
mkdir -p "$out/src"
git ls-files -co --exclude-standard | grep -v '^fuzz/corpus/' | tar -cf - -T - | tar -xf - -C "$out/src"
# The tests run from the source tree in CI; the packages are built without them.
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -b -us -uc -Pnocheck >"$out/build.log" 2>&1); then
  tail -n 40 "$out/build.log" >&2
  fail "dpkg-buildpackage failed (the whole log: $out/build.log)"
fi
debs=()
for package in "${packages[@]}"; do
  debs+=("$out/${package}_$(dpkg-parsechangelog -l debian/changelog -S Version)_$arch.deb")
  [[ -f ${debs[-1]} ]] || fail "no ${debs[-1]}"
done
for deb in "${debs[@]}"; do
  echo "   $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

say "lintian"
lint_status=0
lint=$(lintian --fail-on error,warning --display-info "$out"/*.deb 2>&1) || lint_status=$?
grep -v 'running with root privileges' <<<"$lint" || true
((lint_status == 0)) || fail "lintian reports an error or a warning without an override"

files=()
servers=()
cleanup() {
  local package present=() server
  for server in "${servers[@]}"; do
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "${server%%:*}/pg_ctl" -D "${server#*:}/data" \
      -m immediate stop >/dev/null 2>&1 || true
    rm -rf "${server#*:}"
  done
  for package in "${packages[@]}"; do installed "$package" && present+=("$package"); done
  if ((${#present[@]})); then dpkg --purge "${present[@]}" >/dev/null; fi
}
trap cleanup EXIT

say "dpkg -i"
dpkg -i "${debs[@]}" >/dev/null
mapfile -t files < <(dpkg -L "${packages[@]}" | sort -u)

say "the tool and its man page"
[[ $(command -v morvel) == /usr/bin/morvel ]] || fail "morvel on PATH is $(command -v morvel), not /usr/bin/morvel"
expect_title /usr/bin/morvel
got=$(printf 'WHAT?yes!no' | morvel sentence)
[[ $got == "What?Yes!No" ]] || fail "morvel sentence gave '$got'"
[[ $(man -w morvel) == /usr/share/man/man1/morvel.1.gz ]] || fail "man -w morvel gives $(man -w morvel)"
page=$(MANPAGER=cat MANWIDTH=80 man morvel 2>&1)
grep -q 'change the letter case of text' <<<"$page" || { echo "$page" >&2; fail "man morvel shows no page"; }
[[ -f /usr/share/doc/tavrin-morvel/copyright ]] || fail "no licence in /usr/share/doc/tavrin-morvel"

say "the completions, where each shell finds them by itself"
got=$(bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader morvel; complete -p morvel')
[[ $got == "complete -F _morvel morvel" ]] || fail "bash-completion loads no completion of morvel: '$got'"
got=$(fish -c 'complete -C "morvel tit"' | cut -f1)
[[ $got == title ]] || fail "fish completes 'morvel tit' as '$got'"
zsh -fc '[[ -n ${^fpath}/_morvel(#qN) ]]' || fail "no _morvel in a directory of zsh's fpath"

say "the SQLite extension, loaded by its name from the loader's path"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
want="The Lord of the Rings|$version"
got=$(cd / && sqlite3 :memory: '.load morvel' "SELECT morvel_title('the LORD of the rings'), morvel_version();")
[[ $got == "$want" ]] || fail "the sqlite3 shell with .load morvel gave '$got'"
got=$(cd / && /usr/bin/python3 -c "import sqlite3
db = sqlite3.connect(':memory:')
db.enable_load_extension(True)
db.load_extension('morvel')
print('|'.join(db.execute(\"SELECT morvel_title('the LORD of the rings'), morvel_version()\").fetchone()))")
[[ $got == "$want" ]] || fail "Python's sqlite3 with load_extension('morvel') gave '$got'"

say "consumers through find_package, with nothing but the system's paths"
unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH LD_LIBRARY_PATH
consumer=$out/consumer
cmake -S tests/install -B "$consumer" -G Ninja >"$out/consumer.log"
grep -qF "morvel $(dpkg-parsechangelog -l debian/changelog -S Version) from /usr/lib/$triplet/cmake/morvel" \
  "$out/consumer.log" || { cat "$out/consumer.log" >&2; fail "find_package(morvel) did not find the installed package"; }
cmake --build "$consumer" >/dev/null
# Each of the three compiled against the installed header, none against the tree's.
deps=$(ninja -C "$consumer" -t deps)
[[ $(grep -c '^ */usr/include/morvel.h$' <<<"$deps") == 3 ]] && ! grep -qF "$PWD/include/" <<<"$deps" ||
  { echo "$deps" >&2; fail "the consumers were not all compiled against /usr/include/morvel.h"; }
for program in consumer_c consumer_cxx consumer_hpp; do
  "$consumer/$program"
done

say "consumers through pkg-config"
[[ $(pkg-config --modversion morvel) == "$(dpkg-parsechangelog -l debian/changelog -S Version)" ]] ||
  fail "pkg-config --modversion morvel gives $(pkg-config --modversion morvel)"
# shellcheck disable=SC2046
cc -std=c89 -pedantic -Wall -Wextra -Werror tests/install/consumer.c -o "$out/pc_consumer" \
  -I"$consumer" $(pkg-config --cflags --libs morvel)
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -Werror tests/install/consumer_hpp.cpp -o "$out/pc_consumer_hpp" \
  -I"$consumer" $(pkg-config --cflags --libs morvel)
for program in pc_consumer pc_consumer_hpp; do
  # Found on the loader's default path (/lib/<triplet> is /usr/lib/<triplet> on a merged /usr).
  loaded=$(ldd "$out/$program" | sed -n 's/^\ttavrin-morvel.so => \([^ ]*\) .*/\1/p')
  [[ -n $loaded && $(readlink -f "$loaded") == "$(readlink -f "/usr/lib/$triplet/tavrin-morvel.so")" ]] ||
    fail "$program loads '${loaded:-nothing}', not /usr/lib/$triplet/tavrin-morvel.so"
  "$out/$program"
done

say "the PostgreSQL extension on a scratch server"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
for version in "${pg_versions[@]}"; do
  bindir=/usr/lib/postgresql/$version/bin
  dir=$(mktemp -d /tmp/morvel-deb-pg.XXXXXX)
  chown nobody: "$dir"
  servers+=("$bindir:$dir")
  "${as_nobody[@]}" "$bindir/initdb" -D "$dir/data" -U morvel --auth=trust --no-instructions >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; fail "initdb $version failed"; }
  # No TCP: the port names the socket in the server's own directory alone.
  "${as_nobody[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-c listen_addresses='' -k $dir -p 55439" start || { cat "$dir/server.log" >&2; fail "the server $version did not start"; }
  got=$("$bindir/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$dir" -p 55439 -U morvel -d postgres \
    -c 'CREATE EXTENSION morvel' -c "SELECT morvel_title(s) || ' ' || morvel_version() FROM (VALUES ('a WALK in the park')) v(s)")
  want="A Walk in the Park $(dpkg-parsechangelog -l debian/changelog -S Version)"
  [[ $got == "$want" ]] || fail "PostgreSQL $version: the extension gave '$got', not '$want'"
  echo "   PostgreSQL $version: $got"
  "${as_nobody[@]}" "$bindir/pg_ctl" -D "$dir/data" -w -s stop
  rm -rf "$dir"
  unset 'servers[-1]'
done

say "dpkg -r"
dpkg -r "${packages[@]}" >/dev/null
for package in "${packages[@]}"; do
  # Nothing kept for a purge either: no conffiles, no state but "not installed".
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ -z $status || $status == *" not-installed" ]] || fail "$package after dpkg -r: $status"
done
left=()
for file in "${files[@]}"; do
  # Directories that other packages share (/usr/include, /usr/lib/<triplet>...) stay.
  if [[ -L $file || (-e $file && ! -d $file) || ($file == *morvel* && -d $file) ]]; then left+=("$file"); fi
done
((${#left[@]} == 0)) || fail "left behind after dpkg -r: ${left[*]}"
echo "check-deb: ${#debs[@]} packages built, lint-free, installed, used and removed (${#files[@]} paths)"
