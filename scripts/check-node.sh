#!/usr/bin/env bash
# The Node.js package in node/: `npm ci` (koffi from the npm registry, at the
# version in package-lock.json), `npm test` against a fresh build of the
# library, then a host script in another directory that requires the package.
# When `npm ci` fails because the registry cannot be reached, prints a SKIP
# line and exits 0; any other failure fails.
#
#   scripts/check-node.sh      (build directory: build/node-check)
# Needs: nodejs npm
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$source_dir/build/node-check
fail() { echo "check-node: $*" >&2; exit 1; }
say() { echo "-- $*"; }

command -v node >/dev/null || fail "node is not installed (Debian: nodejs)"
command -v npm >/dev/null || fail "npm is not installed (Debian: npm)"
say "node $(node --version), npm $(npm --version)"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
say "the library, in $build_dir"
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DMORVEL_BUILD_TOOL=OFF >/dev/null
cmake --build "$build_dir" >/dev/null
library=
for file in "$build_dir/tavrin-morvel.so" "$build_dir/tavrin-morvel.dylib"; do
  [[ -f $file ]] && library=$file && break
done
[[ -n $library ]] || fail "no library in $build_dir"
export MORVEL_LIBRARY=$library

say "npm ci"
cd node
if ! npm ci --prefer-offline --no-audit --no-fund; then
  if ! npm ping >/dev/null 2>&1; then
    echo "check-node: SKIP: the npm registry ($(npm config get registry)) cannot be reached, so koffi cannot be installed"
    exit 0
  fi
  fail "npm ci failed, and the registry can be reached"
fi

say "npm test"
npm test

say "a host script in another directory"
work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-node.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/host.js" <<'JS'
'use strict';
const assert = require('node:assert/strict');
const morvel = require(process.argv[2]);
assert.equal(morvel.title('a WALK in the park'), 'A Walk in the Park');
assert.deepEqual(morvel.upper(Buffer.from('caf\u00e9')), Buffer.from('CAF\u00e9'));
assert.throws(() => morvel.lower('a\0b'), RangeError);
assert.throws(() => morvel.lower(42), TypeError);
assert.equal(morvel.version(), '1.0.0');
console.log(`host: morvel ${morvel.version()} from ${morvel.libraryPath}`);
JS
(cd "$work" && node host.js "$source_dir/node")

echo "check-node: all passed"
