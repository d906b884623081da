'use strict';
// morvel for Node.js: change the letter case of text in seven styles, through
// the addon morvel.node, which holds the library's conversion core.
//
//     const morvel = require('morvel');
//     morvel.title('a WALK in the park');        // 'A Walk in the Park'
//     morvel.upper(Buffer.from('caf\u00e9'));     // <Buffer 43 41 46 c3 a9>
//
// A string is converted through UTF-8 and comes back as a string; only the 52
// ASCII letters ever change, so every other character comes back intact (a
// lone surrogate becomes U+FFFD, as in every UTF-8 encoding of Node). A Buffer
// or any other Uint8Array comes back as a new Buffer of the same length (below
// 8 KiB one that, like those of Buffer.allocUnsafe, shares its ArrayBuffer). A
// text that holds a NUL throws a RangeError with code 'ERR_INVALID_ARG_VALUE',
// any other type a TypeError with code 'ERR_INVALID_ARG_TYPE'; exhausted
// memory throws an Error with code 'ENOMEM'.
//
// The addon is the one built for this platform, in this package's
// prebuilds/<platform>-<arch>/ (build.js builds it in the source tree).

const path = require('node:path');

const addonPath = path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, 'morvel.node');

// Where no addon fits the platform, or with MORVEL_WASM=1 in the environment,
// the package is its WebAssembly side (wasm-node.js), with the same functions,
// results and errors.
let addon = null;
if (process.env.MORVEL_WASM !== '1') {
  try {
    addon = require(addonPath);
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND' && error.code !== 'ERR_DLOPEN_FAILED') throw error;
  }
}
if (addon === null) {
  module.exports = require('./wasm-node.js');
  return;
}

// A Uint8Array is known by the intrinsic getters of %TypedArray%.prototype,
// which never run the caller's code (a Proxy's trap, an own `length`); the
// addon reads it and writes the result into a Buffer allocated here.
const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
const getter = (name) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(typedArray, name).get);
const tagOf = getter(Symbol.toStringTag);
const lengthOf = getter('length');
const { allocUnsafe, allocUnsafeSlow, from } = Buffer;

// A new ArrayBuffer costs about as much as converting 4 KiB, so, as
// Buffer.allocUnsafe does below 4 KiB with Node's pool, results of 4 KiB to
// 8 KiB are cut from a slab of 32 KiB; a larger one has its own.
const SLAB_BYTES = 32 * 1024;
const SLAB_FROM = 4 * 1024;
const SLAB_TO = 8 * 1024;
let slab = null;
let slabUsed = SLAB_BYTES;

function allocate(n) {
  if (n < SLAB_FROM || n > SLAB_TO) return allocUnsafe(n);
  if (slabUsed + n > SLAB_BYTES) {
    slab = allocUnsafeSlow(SLAB_BYTES).buffer;
    slabUsed = 0;
  }
  const out = from(slab, slabUsed, n);
  slabUsed += (n + 7) & ~7;
  return out;
}

function bytes(convert, name, text) {
  if (tagOf(text) !== 'Uint8Array') return convert(text); // the addon's TypeError
  let out;
  try {
    out = allocate(lengthOf(text));
  } catch {
    const error = new Error(`morvel.${name}: could not allocate memory for the result`);
    error.code = 'ENOMEM';
    throw error;
  }
  return convert(text, out);
}

const {
  lower: lowerNative, upper: upperNative, inverse: inverseNative, alternating: alternatingNative,
  sentence: sentenceNative, capitalized: capitalizedNative, title: titleNative,
} = addon;

// Lower case: 'Hello, World!' -> 'hello, world!'
exports.lower = function lower(text) {
  return typeof text === 'string' ? lowerNative(text) : bytes(lowerNative, 'lower', text);
};
// Upper case: 'Hello, World!' -> 'HELLO, WORLD!'
exports.upper = function upper(text) {
  return typeof text === 'string' ? upperNative(text) : bytes(upperNative, 'upper', text);
};
// Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!'
exports.inverse = function inverse(text) {
  return typeof text === 'string' ? inverseNative(text) : bytes(inverseNative, 'inverse', text);
};
// Lower at even byte positions, upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!'
exports.alternating = function alternating(text) {
  return typeof text === 'string' ? alternatingNative(text) : bytes(alternatingNative, 'alternating', text);
};
// Sentence case, a capital after '.', '!' or '?': 'WHAT?yes!no' -> 'What?Yes!No'
exports.sentence = function sentence(text) {
  return typeof text === 'string' ? sentenceNative(text) : bytes(sentenceNative, 'sentence', text);
};
// Every word capitalized: 'a WALK in the park' -> 'A Walk In The Park'
exports.capitalized = function capitalized(text) {
  return typeof text === 'string' ? capitalizedNative(text) : bytes(capitalizedNative, 'capitalized', text);
};
// Title case, minor words lower after the first: 'a WALK in the park' -> 'A Walk in the Park'
exports.title = function title(text) {
  return typeof text === 'string' ? titleNative(text) : bytes(titleNative, 'title', text);
};
// The library's version text, '1.0.0'.
exports.version = addon.version;
// The addon file loaded.
exports.libraryPath = addonPath;
