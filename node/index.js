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
// or any other Uint8Array comes back as a Buffer of the same length that no
// other result and no input can change. Like those of Buffer.allocUnsafe, a
// result below 8 KiB may be a view into a larger ArrayBuffer that holds other
// results too, and that ArrayBuffer cannot be transferred: in a transfer list
// it is copied, as Node's own pool is. A text that holds a NUL throws a
// RangeError with code 'ERR_INVALID_ARG_VALUE', any other type (or a
// Uint8Array whose ArrayBuffer was detached or shrunk below it) a TypeError
// with code 'ERR_INVALID_ARG_TYPE'; exhausted memory throws an Error with
// code 'ENOMEM'.
//
// The addon is the one built for this platform, in this package's
// prebuilds/<platform>-<arch>/ (build.js builds it in the source tree). It
// has a function for each style, which converts a string into a string, or a
// Uint8Array into the Buffer passed after it (of the text's length, allocated
// here), and its list of styles, `styles`.

const path = require('node:path');
const { isProxy } = require('node:util').types;
const { markAsUntransferable } = require('node:worker_threads');

const addonPath = path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, 'morvel.node');

// Where no addon fits the platform, or with MORVEL_WASM=1 in the environment,
// the package takes its WebAssembly side (wasm-node.js), which has the
// addon's functions and is called alike.
let addon = null;
let libraryPath = addonPath;
if (process.env.MORVEL_WASM !== '1') {
  try {
    addon = require(addonPath);
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND' && error.code !== 'ERR_DLOPEN_FAILED') throw error;
  }
}
if (addon === null) {
  addon = require('./wasm-node.js');
  libraryPath = addon.path;
}

// A Uint8Array is known by the intrinsic getters of %TypedArray%.prototype,
// which never run the caller's code (a Proxy's trap, an own `length`); the
// addon reads it and writes the result into a Buffer allocated here.
const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
const intrinsic = (name) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(typedArray, name).get);
const tagOf = intrinsic(Symbol.toStringTag);
const lengthOf = intrinsic('length');
const bufferOf = intrinsic('buffer');
const atOf = Function.prototype.call.bind(typedArray.at);
const byteLengthOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get);
const { allocUnsafe, allocUnsafeSlow, from } = Buffer;

// A new ArrayBuffer costs more than converting 4 KiB, so, as Buffer.allocUnsafe
// does below 4 KiB with Node's pool, results of 4 KiB to 8 KiB are cut from a
// slab of 32 KiB; a larger one has its own. The slab, like Node's pool, is
// marked untransferable, so that no result's `.buffer` in a transfer list can
// empty the others; should it be detached all the same, the next result
// starts a new slab.
const SLAB_BYTES = 32 * 1024;
const SLAB_FROM = 4 * 1024;
const SLAB_TO = 8 * 1024;
let slab = new ArrayBuffer(0);
let slabUsed = SLAB_BYTES;

function newSlab() {
  slab = allocUnsafeSlow(SLAB_BYTES).buffer;
  markAsUntransferable(slab);
  slabUsed = 0;
}

function allocate(name, n) {
  try {
    if (n < SLAB_FROM || n > SLAB_TO) return allocUnsafe(n);
    if (slabUsed + n > SLAB_BYTES || byteLengthOf(slab) === 0) newSlab();
  } catch {
    // n is a Uint8Array's length, which Buffer takes: only memory can be short.
    const error = new Error(`morvel.${name}: could not allocate memory for the result`);
    error.code = 'ENOMEM';
    throw error;
  }
  const out = from(slab, slabUsed, n);
  slabUsed += (n + 7) & ~7;
  return out;
}

// What a value that is not a text is, in the words of Node's own messages.
function received(value) {
  if (value === null) return 'null';
  if (typeof value !== 'object') return `type ${typeof value}`;
  if (isProxy(value)) return 'a Proxy (the text must be the Uint8Array itself)';
  // Reading the constructor may run the caller's code (a getter); what that
  // throws is dropped, and the value is then just "an object".
  try {
    const { constructor } = value;
    if (typeof constructor === 'function' && typeof constructor.name === 'string' && constructor.name !== '') {
      return `an instance of ${constructor.name}`;
    }
  } catch {
    // an object, as below
  }
  return 'an object';
}

function typeError(name, what) {
  const error = new TypeError(`morvel.${name}: the text must be a string, Buffer or Uint8Array; received ${what}`);
  error.code = 'ERR_INVALID_ARG_TYPE';
  return error;
}

// A Uint8Array of length 0 is an empty text, unless its ArrayBuffer was
// detached or shrunk below the view: then it has no text at all.
function emptyBytes(name, text) {
  const buffer = bufferOf(text);
  let detached = false;
  try {
    new Uint8Array(buffer, 0, 0);
  } catch {
    detached = true;
  }
  if (detached) throw typeError(name, 'a Uint8Array over a detached ArrayBuffer');
  try {
    atOf(text, 0);
  } catch {
    throw typeError(name, 'a Uint8Array out of the bounds of its resized ArrayBuffer');
  }
  return allocUnsafe(0);
}

function bytes(native, name, text) {
  if (tagOf(text) !== 'Uint8Array') throw typeError(name, received(text));
  const n = lengthOf(text);
  if (n === 0) return emptyBytes(name, text);
  return native(text, allocate(name, n));
}

// Each style's function, from the addon's list of styles.
function wrap(name, native) {
  const convert = function (text) {
    return typeof text === 'string' ? native(text) : bytes(native, name, text);
  };
  Object.defineProperty(convert, 'name', { value: name });
  return convert;
}
for (const name of addon.styles) exports[name] = wrap(name, addon[name]);
// The library's version text, '1.0.0'.
exports.version = addon.version;
// The file loaded: the addon, or the WebAssembly module.
exports.libraryPath = libraryPath;
