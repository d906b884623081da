'use strict';
// The WebAssembly side in Node: prebuilds/morvel.wasm, compiled and
// instantiated as the package is loaded, in the shape of the addon (wasm.mjs,
// through wasm.cjs), so that index.js, which takes it where no addon fits the
// platform or when MORVEL_WASM=1, checks the arguments and allocates the
// results for both sides alike.
const fs = require('node:fs');
const path = require('node:path');
const { addonShape } = require('./wasm.cjs');

const wasmPath = path.join(__dirname, 'prebuilds', 'morvel.wasm');
const instance = new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(wasmPath)), {});

// A result of ASCII alone read by Buffer's Latin-1 decoding, which is faster
// than TextDecoder in Node.
const latin1 = (memory) => {
  const bytes = Buffer.from(memory);
  return (start, end) => bytes.toString('latin1', start, end);
};

module.exports = { ...addonShape(instance.exports, latin1), path: wasmPath };
