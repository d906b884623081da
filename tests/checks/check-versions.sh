#!/usr/bin/env bash
# One version, stated once: include/morvel.h's MORVEL_VERSION. Everything that
# says a version of morvel must say that one, so this fails on the first that
# does not:
#   - what the build makes of it: `morvel --version`, the Python module's
#     __version__, morvel.pc and the CMake package's version file;
#   - the packages' metadata: setup.py's (the Python package), node/package.json
#     and its lock file, web/package.json and its lock file (the page's test),
#     debian/changelog's newest entry;
#   - CHANGELOG.md's first section, and the man page's header;
#   - every version the sources, tests and docs quote ("X.Y.Z", 'X.Y.Z',
#     "morvel X.Y.Z", morvel-X.Y.Z.tgz): a text that states the version by hand
#     must be changed with it.
# A CTest test (label docs) of a build with the tool and the Python module:
# tests/checks/check-versions.sh BUILD_DIR (default: build/default).
# Needs python3 with setuptools, and git (the tree's quoted versions).
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
build=${1:-build/default}

version=$(sed -nE 's/^#define MORVEL_VERSION "([0-9]+\.[0-9]+\.[0-9]+)"$/\1/p' include/morvel.h)
[[ -n $version ]] || fail "include/morvel.h defines no MORVEL_VERSION \"X.Y.Z\""
say "the version is $version (include/morvel.h)"

wrong=()
expect() {  # expect WHAT GOT: WHAT says version GOT
  if [[ $2 == "$version" ]]; then
    echo "   $version  $1"
  else
    echo "!! ${2:-(none)}  $1"
    wrong+=("$1 says '${2:-}'")
  fi
}

[[ -x $build/tools/morvel && -d $build/python/morvel ]] || fail "no tool or Python module in $build (build it first)"
tool_says=$("$build/tools/morvel" --version)
expect "morvel --version ($tool_says)" "${tool_says#morvel }"
expect "the Python module's __version__" \
  "$(PYTHONPATH=$build/python python3 -c 'import morvel; print(morvel.__version__)')"
expect "morvel.pc's Version" "$(sed -n 's/^Version: //p' "$build/morvel.pc")"
expect "morvelConfigVersion.cmake" \
  "$(sed -nE 's/^set\(PACKAGE_VERSION "([^"]*)"\)$/\1/p' "$build/morvelConfigVersion.cmake")"

expect "setup.py --version (the Python package's metadata)" "$(python3 setup.py --version 2>/dev/null | tail -n 1)"
json_version() {  # json_version FILE KEY...: the string at that path of the JSON file
  python3 -c 'import json, sys
value = json.load(open(sys.argv[1]))
for key in sys.argv[2:]:
    value = value[key]
print(value)' "$@"
}
expect "node/package.json" "$(json_version node/package.json version)"
expect "node/package-lock.json" "$(json_version node/package-lock.json version)"
expect "node/package-lock.json, the package itself" "$(json_version node/package-lock.json packages '' version)"
# The page's test package (web/), never published, carries the same version.
expect "web/package.json" "$(json_version web/package.json version)"
expect "web/package-lock.json" "$(json_version web/package-lock.json version)"
expect "web/package-lock.json, the package itself" "$(json_version web/package-lock.json packages '' version)"
expect "debian/changelog's newest entry" "$(sed -nE '1s/^morvel \(([^)]*)\).*/\1/p' debian/changelog)"

expect "CHANGELOG.md's first section" "$(sed -nE '/^## /{s/^## ([^ ]*).*/\1/p;q}' CHANGELOG.md)"
while IFS= read -r page; do
  expect "$page's .TH" "$(sed -nE '/^\.TH /{s/.*"morvel ([^"]*)".*/\1/p;q}' "$page")"
done < <(git ls-files '*.1')

# Every quoted version in the tree, but for what is checked above or is not
# morvel's: the package files' dependencies, and the throw-away package that
# check-node.sh installs morvel into.
pattern='["'"'"'][0-9]+\.[0-9]+\.[0-9]+["'"'"']|morvel[ -][0-9]+\.[0-9]+\.[0-9]+'
quoted=$(git grep -nIE "$pattern" -- . ':!fuzz/corpus' ':!CHANGELOG.md' ':!node/package-lock.json' \
           ':!node/package.json' ':!web/package-lock.json' ':!web/package.json' ':!debian/changelog' | grep -v '"name": "morvel-host"' || true)
count=0
while IFS= read -r line; do
  [[ -n $line ]] || continue
  count=$((count + 1))
  while IFS= read -r found; do
    found=${found//[\"\']/}
    found=${found#morvel[ -]}
    [[ $found == "$version" ]] || wrong+=("$(cut -d: -f1-2 <<<"$line") quotes $found")
  done < <(grep -oE "$pattern" <<<"${line#*:*:}")
done <<<"$quoted"
echo "   $count lines of the sources, tests and docs quote a version"

if ((${#wrong[@]})); then
  printf '%s\n' "${wrong[@]}" >&2
  fail "${#wrong[@]} of the above disagree with include/morvel.h's $version"
fi
echo "check-versions: every version is $version"
