#!/usr/bin/env bash
# The WebAssembly build: CMake's preset wasm (clang's wasm32 target, wasm-ld,
# wasi-libc) makes build/wasm/morvel.wasm, which must import nothing and
# export its memory and the functions node/src/wasm_module.cpp lists, and no
# more (no toolchain's glue, no entry, no constructors), and the wasm tier's
# unit must have been built with its forms. Then the module's own tests
# (node/test/wasm.test.js: the wasm tier against the plain forms, whole, in
# pieces and by lines) and the package's tests on the WebAssembly side
# (MORVEL_WASM=1), with the addon's side beside them where node/ has one.
#
#   scripts/check-wasm.sh      (build directory: build/wasm)
# Needs: cmake ninja-build clang lld wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 nodejs
set -euo pipefail
source "$(dirname "$0")/lib.sh"

command -v node >/dev/null || fail "node is not installed (Debian: nodejs)"
say "cmake --preset wasm (clang $(clang --version | sed -n '1s/.*version \([0-9.]*\).*/\1/p'))"
cmake --preset wasm >/dev/null
cmake --build --preset wasm >/dev/null
ls -l build/wasm/morvel.wasm build/wasm/morvel-plain.wasm | awk '{print "   " $5 " bytes  " $9}'

say "what the module imports and exports"
node - build/wasm/morvel.wasm <<'JS'
const fs = require('node:fs');
const module = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
const imports = WebAssembly.Module.imports(module);
const exports = WebAssembly.Module.exports(module).map((e) => `${e.name} (${e.kind})`);
const want = ['memory (memory)', ...['alloc', 'release', 'convert', 'find_nul', 'state_new', 'convert_span', 'version']
  .map((name) => `morvel_${name} (function)`)];
console.log(`   imports: ${imports.length ? imports.map((i) => `${i.module}.${i.name}`).join(', ') : 'none'}`);
console.log(`   exports: ${exports.join(', ')}`);
if (imports.length) throw new Error('the module imports something');
if (exports.slice().sort().join() !== want.slice().sort().join()) throw new Error(`the exports are not: ${want.join(', ')}`);
JS

say "the wasm tier's unit holds its forms"
objects=$(find build/wasm -name 'wasm.cpp.o*' -path '*morvel_tier_wasm.dir*')
[[ -n $objects ]] || fail "no object of src/wasm.cpp in build/wasm"
for object in $objects; do
  size=$(stat -c %s "$object")
  ((size > 4000)) || fail "$object has $size bytes: the wasm tier was not built"
done

say "the module's tests, then the package's on the WebAssembly side"
cd node
[[ -d node_modules ]] || npm ci --prefer-offline --no-audit --no-fund >/dev/null
node build-wasm.js >/dev/null 2>&1
node --test test/wasm.test.js | grep -E '^# (tests|pass|fail|skipped)'
MORVEL_WASM=1 node --test test/morvel.test.js | grep -E '^# (tests|pass|fail)'

echo "check-wasm: all passed"
