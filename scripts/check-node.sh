#!/usr/bin/env bash
# The Node.js package in node/: `npm ci` (node-api-headers and TypeScript
# from the npm registry, at the versions in package-lock.json), the README's
# Node.js block as written (`npm install && npm test`, which builds the addon
# with CMake in build/node and the WebAssembly module in build/wasm, and runs
# the tests on both sides, then a require), the benchmarks briefly (no timing
# is judged), then `npm pack` (no warning from npm; its contents checked:
# README, LICENSE, the code, the types, the addon and the module, and no
# install script) and an
# `npm install` of the tarball in a fresh project in a temporary directory,
# which must print no warning; there a host script requires and imports
# "morvel" with no environment variable set and the source tree out of reach:
# on the addon, with MORVEL_WASM=1 on the module, again on the module once the
# addon is removed, and through the package's browser entry (`exports`
# condition "browser", with a fetch that reads files); and test/types.ts
# (require's types) and test/types.mts (import's, with the default export)
# compile with `tsc --strict`, with no @types/node.
# When `npm ci` fails because the registry cannot be reached, prints a SKIP
# line and exits 0; any other failure fails.
#
#   scripts/check-node.sh      (build directory: build/node)
# Needs: nodejs npm cmake, and for the module clang lld wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32
set -euo pipefail
source "$(dirname "$0")/lib.sh"

command -v node >/dev/null || fail "node is not installed (Debian: nodejs)"
command -v npm >/dev/null || fail "npm is not installed (Debian: npm)"
command -v cmake >/dev/null || fail "cmake is not installed"
say "node $(node --version), npm $(npm --version)"

say "npm ci"
cd node
if ! npm ci --prefer-offline --no-audit --no-fund; then
  if ! npm ping >/dev/null 2>&1; then
    echo "check-node: SKIP: the npm registry ($(npm config get registry)) cannot be reached, so node-api-headers cannot be installed"
    exit 0
  fi
  fail "npm ci failed, and the registry can be reached"
fi

say "the README's Node.js block, as written, from the source tree"
cd ..
block=$(awk '/^## Node\.js$/ {sec = 1} sec && /^```sh$/ {on = 1; next} on && /^```$/ {exit} on {print}' README.md)
[[ -n $block ]] || fail "no sh block in the README's Node.js section"
out=$(bash -euo pipefail -c "$block")
echo "$out" | tail -n 12
[[ ${out##*$'\n'} == "A Walk in the Park" ]] || fail "the README's Node.js block did not end with the title"
cd node
node_dir=$PWD

work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-node.XXXXXX")
trap 'rm -rf "$work"' EXIT

# An addon built with a sanitizer loads only into a process that has its
# runtime from the start, so node runs with the runtimes preloaded. ASan's
# quarantine is kept small, as it would otherwise look like the growth that
# the memory test catches; Node's own blocks left at exit are not leaks of the
# addon.
asan=$(g++ -print-file-name=libasan.so 2>/dev/null || true)
ubsan=$(g++ -print-file-name=libubsan.so 2>/dev/null || true)
if [[ -f $asan && -f $ubsan ]]; then
  say "the tests over an addon built with AddressSanitizer and UBSan (build/node-asan)"
  cmake --preset asan >/dev/null   # node/CMakePresets.json
  cmake --build --preset asan >/dev/null
  platform=$(node -p 'process.platform + "-" + process.arch')
  mkdir -p "$work/asan/prebuilds/$platform" "$work/asan/test" "$work/tests"
  cp index.js wasm-node.js wasm.cjs "$work/asan/"
  cp prebuilds/morvel.wasm "$work/asan/prebuilds/"
  cp test/morvel.test.js test/vectors.js "$work/asan/test/"
  cp ../tests/vectors.tsv ../tests/lists.json "$work/tests/"
  cp ../build/node-asan/morvel.node "$work/asan/prebuilds/$platform/"
  (cd "$work/asan" && ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=1 LD_PRELOAD="$asan $ubsan" \
    node --test test/morvel.test.js | grep -E '^# (tests|pass|fail)')
else
  say "no GCC sanitizer runtimes: the tests over a sanitizer build are left out"
fi

say "the benchmark, briefly"
node bench.js --quick
node bench-wasm.js --quick
say "npm pack, then npm install of the tarball in $work/app"
# npm's own lines are read for a warning; the builds' output is not npm's.
npm pack --pack-destination "$work" >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; fail "npm pack failed"; }
! grep -iE '^npm (warn|err)' "$work/pack.log" || fail "npm pack printed a warning"
tarball=$(tail -n 1 "$work/pack.log")
[[ $tarball == morvel-*.tgz && -f $work/$tarball ]] || fail "npm pack made no morvel-*.tgz: $tarball"
contents=$(tar -tzf "$work/$tarball" | sort)
echo "$contents" | sed 's/^/   /'
platform=$(node -p 'process.platform + "-" + process.arch')
for file in README.md LICENSE package.json index.js index.mjs index.d.ts index.d.mts wasm-node.js wasm.cjs wasm.mjs browser.mjs \
  prebuilds/morvel.wasm "prebuilds/$platform/morvel.node"; do
  grep -qx "package/$file" <<<"$contents" || fail "the tarball lacks $file"
done
tar -xzOf "$work/$tarball" package/package.json | node -e '
  const scripts = JSON.parse(require("node:fs").readFileSync(0, "utf8")).scripts || {};
  const run = ["preinstall", "install", "postinstall", "prepare"].filter((name) => name in scripts);
  if (run.length) { console.error(`scripts run at install: ${run.join(", ")}`); process.exit(1); }' ||
  fail "the packed package.json runs a script at install"
mkdir "$work/app"
cat >"$work/app/package.json" <<'JSON'
{ "name": "morvel-host", "version": "1.0.0", "private": true }
JSON
cat >"$work/app/host.js" <<'JS'
'use strict';
// node host.js SIDE: the installed package on SIDE, the file that ends
// libraryPath (morvel.node or morvel.wasm).
const assert = require('node:assert/strict');
const path = require('node:path');
const morvel = require('morvel');
// The package and what it loads are the installed ones, inside this project.
for (const file of [require.resolve('morvel'), morvel.libraryPath]) {
  assert.ok(file.startsWith(path.join(__dirname, 'node_modules') + path.sep), file);
}
assert.equal(path.basename(morvel.libraryPath), process.argv[2]);
assert.equal(morvel.title('a WALK in the park'), 'A Walk in the Park');
assert.deepEqual(morvel.upper(Buffer.from('caf\u00e9')), Buffer.from('CAF\u00e9'));
assert.throws(() => morvel.lower('\u00e9a\0b'), { name: 'RangeError', code: 'ERR_INVALID_ARG_VALUE', message: /index 2$/ });
assert.throws(() => morvel.lower(42), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
assert.equal(morvel.version(), '1.0.0');
console.log(`host: morvel ${morvel.version()} from ${path.relative(__dirname, morvel.libraryPath)}`);
JS
cat >"$work/app/host.mjs" <<'JS'
// node host.mjs SIDE: the same through import.
import assert from 'node:assert/strict';
import { basename } from 'node:path';
import morvel, { libraryPath, title } from 'morvel';
assert.equal(basename(libraryPath), process.argv[2]);
assert.equal(title('a WALK in the park'), 'A Walk in the Park');
assert.equal(morvel.sentence('wHAT? yes'), 'What? Yes');
console.log(`host.mjs: import from ${basename(libraryPath)}`);
JS
cat >"$work/app/browser.mjs" <<'JS'
// node --conditions=browser browser.mjs: the entry a browser bundle resolves
// to, which fetches the module beside it; this fetch reads files.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
globalThis.fetch = async (url) => new Response(await readFile(new URL(url)));
const morvel = await import('morvel');
assert.ok(import.meta.resolve('morvel').endsWith('/node_modules/morvel/browser.mjs'), import.meta.resolve('morvel'));
assert.equal(morvel.title('a WALK in the park'), 'A Walk in the Park');
const bytes = morvel.upper(new TextEncoder().encode('caf\u00e9'));
assert.ok(bytes instanceof Uint8Array && !(typeof Buffer === 'function' && Buffer.isBuffer(bytes)));
assert.deepEqual([...bytes], [...new TextEncoder().encode('CAF\u00e9')]);
assert.throws(() => morvel.lower('\u00e9a\0b'), { name: 'RangeError', code: 'ERR_INVALID_ARG_VALUE', message: /index 2$/ });
console.log(`browser entry: ${morvel.libraryPath.replace(/^.*node_modules/, 'node_modules')}`);
JS
cd "$work/app"
npm install --offline --no-audit --no-fund "$work/$tarball" 2>&1 | tee "$work/install.log"
! grep -iE 'warn|error' "$work/install.log" || fail "npm install of the tarball printed a warning"
clean_env=(env -i PATH="$PATH" HOME="$work")
"${clean_env[@]}" node host.js morvel.node
"${clean_env[@]}" node host.mjs morvel.node
"${clean_env[@]}" MORVEL_WASM=1 node host.js morvel.wasm
say "the installed package with its addon removed, as on a platform it was not built for"
rm -r "node_modules/morvel/prebuilds/$platform"
"${clean_env[@]}" node host.js morvel.wasm
"${clean_env[@]}" node host.mjs morvel.wasm
"${clean_env[@]}" node --conditions=browser browser.mjs

say "test/types.ts with tsc --strict against the installed package, with no @types/node"
[[ ! -e node_modules/@types/node ]] || fail "the fresh project has @types/node"
cp "$node_dir/test/types.ts" "$node_dir/test/types.mts" .
"$node_dir/node_modules/.bin/tsc" --strict --noEmit --module commonjs --target es2020 types.ts
# An ES module's import as Node resolves it (the exports' "import"
# condition), and as a bundler does for the browser entry, with no default
# made up for a module that declares none.
"$node_dir/node_modules/.bin/tsc" --strict --noEmit --module nodenext --target es2020 types.mts
"$node_dir/node_modules/.bin/tsc" --strict --noEmit --module esnext --moduleResolution bundler \
  --allowSyntheticDefaultImports false --target es2020 types.mts

echo "check-node: all passed"
