#!/usr/bin/env bash
# The Debian packages of debian/: tavrin-morvel (the library), tavrin-morvel-dev
# (the headers, the CMake package, morvel.pc) and morvel (the tool and its man
# page). Builds them from a copy of the tree (dpkg-buildpackage writes beside
# the source directory), checks them with lintian (no error and no warning
# that debian/*.lintian-overrides does not explain), installs them with dpkg -i
# on the system's own paths and uses them there: the tool converts, `man
# morvel` shows its page, and `autopkgtest ... -- null` runs the packages'
# own tests (debian/tests): the tool's suite tests/cli_test.py against the
# installed tool and library, and C and C++ consumers built against the
# installed headers through find_package and through pkg-config, run with the
# library found on the loader's default path. Then removes them (dpkg -r) and
# checks that none of their files is left and that dpkg keeps nothing of them
# for a purge.
#
#   scripts/check-deb.sh      (as root; build/deb; the packages must not be
#                              installed already)
# Needs dpkg-dev, debhelper, lintian, man-db, autopkgtest, pkg-config and the
# build's own packages (scripts/packages-dev.txt).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(tavrin-morvel tavrin-morvel-dev morvel)
out=$PWD/build/deb
arch=$(dpkg --print-architecture)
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
cleanup() {
  local package present=()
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

# The tool's suite and the consumers' builds are the packages' own tests
# (debian/tests/control), run on this system with nothing but its paths.
say "autopkgtest: debian/tests against the installed packages"
unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH LD_LIBRARY_PATH
autopkgtest --no-built-binaries "$out/src/" -- null >"$out/autopkgtest.log" 2>&1 ||
  { tail -n 60 "$out/autopkgtest.log" >&2; fail "autopkgtest failed (the whole log: $out/autopkgtest.log)"; }
grep -E '^(Ran |OK|C |C\+\+ |consumers:)' "$out/autopkgtest.log" | sed 's/^/   /'
sed -n '/@@@@ summary$/,$p' "$out/autopkgtest.log" | tail -n +2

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
