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

// A string's UTF-8 length, and a text of ASCII alone through Buffer's
// Latin-1 coding, faster in Node than TextEncoder and TextDecoder: a string
// is ASCII alone when its UTF-8 takes a byte for each unit.
const ascii = {
  byteLength: (value) => Buffer.byteLength(value),
  over(memory) {
    const bytes = Buffer.from(memory);
    return {
      read: (start, end) => bytes.toString('latin1', start, end),
      write: (value, at) => bytes.write(value, at, 'latin1'),
    };
  },
};

module.exports = { ...addonShape(instance.exports, ascii), path: wasmPath };
