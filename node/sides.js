'use strict';
// The package on each of its sides in one process, for the tests and the
// benchmarks (it is not packed): index.js loaded afresh with MORVEL_WASM set
// to 0 (the addon, where one fits) or 1 (the WebAssembly module).
const path = require('node:path');

const index = path.join(__dirname, 'index.js');

function side(wasm) {
  const saved = process.env.MORVEL_WASM;
  process.env.MORVEL_WASM = wasm ? '1' : '0';
  delete require.cache[index];
  try {
    return require(index);
  } finally {
    if (saved === undefined) delete process.env.MORVEL_WASM;
    else process.env.MORVEL_WASM = saved;
  }
}

module.exports = { addon: side(false), wasm: side(true) };
