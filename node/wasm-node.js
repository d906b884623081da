'use strict';
// The WebAssembly side in Node: prebuilds/morvel.wasm, compiled and
// instantiated as the package is loaded, under the functions of wasm.mjs
// (through wasm.cjs), with Buffers for the results of Uint8Arrays. index.js
// takes it where no addon fits the platform, or when MORVEL_WASM=1.
const fs = require('node:fs');
const path = require('node:path');
const { bind } = require('./wasm.cjs');

const wasmPath = path.join(__dirname, 'prebuilds', 'morvel.wasm');
const instance = new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(wasmPath)), {});

module.exports = { ...bind(instance.exports, Buffer.allocUnsafe), libraryPath: wasmPath };
