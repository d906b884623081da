'use strict';
// Builds the package's WebAssembly side in the source tree: CMake's preset
// wasm (clang's wasm32 target, in ../build/wasm) makes morvel.wasm, which is
// copied to prebuilds/morvel.wasm, where wasm-node.js and browser.mjs load
// it; and wasm.cjs, which require() reads in Node, is written from wasm.mjs
// with its `export` words taken out, so that both module systems run one
// source. npm runs it beside build.js (the scripts `prepack` and `pretest`).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const built = path.join(root, 'build', 'wasm', 'morvel.wasm');
const target = path.join(__dirname, 'prebuilds', 'morvel.wasm');

function cmake(args) {
  console.error(`morvel: cmake ${args.join(' ')}`);
  const run = spawnSync('cmake', args, { cwd: root, stdio: ['ignore', 'inherit', 'inherit'] });
  if (run.error || run.status !== 0) {
    console.error(`morvel: cmake failed${run.error ? `: ${run.error.message}` : ''}` +
      ' (the WebAssembly build needs clang, lld, wasi-libc, libc++-dev-wasm32 and libclang-rt-dev-wasm32)');
    process.exit(1);
  }
}

cmake(['--preset', 'wasm']);
cmake(['--build', '--preset', 'wasm']);
fs.mkdirSync(path.dirname(target), { recursive: true });
fs.copyFileSync(built, target);
console.error(`morvel: ${path.relative(process.cwd(), target) || target}`);

const source = fs.readFileSync(path.join(__dirname, 'wasm.mjs'), 'utf8');
const names = [...source.matchAll(/^export (?:const|function) (\w+)/gm)].map((match) => match[1]);
const common = `'use strict';\n// Written by build-wasm.js from wasm.mjs: edit that one.\n` +
  `${source.replace(/^export (const|function) /gm, '$1 ')}\nmodule.exports = { ${names.join(', ')} };\n`;
fs.writeFileSync(path.join(__dirname, 'wasm.cjs'), common);
