// The package's WebAssembly side: the seven styles over morvel.wasm, with the
// functions, results and errors of the addon's side (index.js), for Node
// (wasm-node.js), browsers and other engines (browser.mjs) and the page of
// web/. It needs nothing of the engine's but WebAssembly, TextEncoder and
// TextDecoder; whoever instantiates the module passes its exports here.
//
// A string crosses as UTF-8 (TextEncoder.encodeInto straight into the
// module's memory, TextDecoder out of it), so a lone surrogate becomes U+FFFD
// as in the addon; a string of ASCII alone crosses one byte a unit through
// `ascii` where the engine gives faster ways for it (Node's Buffer: its
// Latin-1 decoding takes half TextDecoder's time at 4 KiB, and for ASCII
// gives the same string); a Uint8Array is copied into the module's memory as it is,
// and its result out into a new array from `output(n)` (a Buffer in Node, a
// Uint8Array elsewhere). The module's memory for both is taken once and kept,
// grown when a longer text comes, so that a call allocates nothing there.
//
// wasm.cjs, which Node's require() reads, is this file with its `export`
// words taken out (build-wasm.js writes it): edit this one.

export const STYLES = ['lower', 'upper', 'inverse', 'alternating', 'sentence', 'capitalized', 'title'];

// A Uint8Array is known by the intrinsic getters of %TypedArray%.prototype,
// which never run the caller's code (a Proxy's trap, an own `length`).
const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
const getter = (name) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(typedArray, name).get);
const tagOf = getter(Symbol.toStringTag);
const lengthOf = getter('length');
const bufferOf = getter('buffer');
const subarrayOf = Function.prototype.call.bind(typedArray.subarray);

function codedError(Type, code, message) {
  const error = new Type(message);
  error.code = code;
  return error;
}

function noMemory(name) {
  return codedError(Error, 'ENOMEM', `morvel.${name}: could not allocate memory for the result`);
}

// What an argument is, for a TypeError, as the addon words it: reading an
// object's constructor may run the caller's code, and what that throws is
// dropped, so that the object is then just "an object".
function describe(value) {
  if (value === null) return 'null';
  if (typeof value !== 'object') return `type ${typeof value}`;
  try {
    const constructor = value.constructor;
    if (typeof constructor === 'function') {
      const name = constructor.name;
      if (typeof name === 'string' && name !== '') return `an instance of ${name}`;
    }
  } catch {
    // an object that hides what it is
  }
  return 'an object';
}

function typeError(name, received) {
  return codedError(TypeError, 'ERR_INVALID_ARG_TYPE',
    `morvel.${name}: the text must be a string, Buffer or Uint8Array; received ${received}`);
}

// The index counts the argument's own units: UTF-16 units of a string, bytes
// of a Uint8Array.
function nulError(name, index) {
  return codedError(RangeError, 'ERR_INVALID_ARG_VALUE', `morvel.${name}: the text holds a NUL at index ${index}`);
}

// A detached ArrayBuffer has no bytes, and no typed array can be made over it.
function detached(buffer) {
  if (buffer.byteLength !== 0) return false;
  try {
    new Uint8Array(buffer);
    return false;
  } catch {
    return true;
  }
}

// The module's memory for the texts: `room` bytes of input at `at`, then
// `room` bytes of result. The views of the memory are made
// again whenever it has grown (which leaves the old ones empty), with
// `ascii.over`'s where `ascii` is given (see strings).
function workspace(module, ascii = null) {
  const space = {
    heap: new Uint8Array(0), input: null, at: 0, out: 0, room: -1, ascii: null, result: null, resultLength: -1,
  };
  const view = () => {
    space.heap = new Uint8Array(module.memory.buffer);
    space.input = space.heap.subarray(space.at, space.at + Math.max(space.room, 0));
    if (ascii !== null) space.ascii = ascii.over(module.memory.buffer);
    space.resultLength = -1;
  };
  // The n bytes of result, by a view kept for the next call of that length.
  space.resultOf = (n) => {
    if (space.resultLength !== n) {
      space.result = space.heap.subarray(space.out, space.out + n);
      space.resultLength = n;
    }
    return space.result;
  };
  space.reserve = (n) => {
    if (space.heap.byteLength === 0) view();
    if (n <= space.room) return true;
    const room = Math.max(n, 2 * space.room, 4096);
    const at = module.morvel_alloc(2 * room);
    if (at === 0) return false;
    if (space.room >= 0) module.morvel_release(space.at);
    Object.assign(space, { at, out: at + room, room });
    view();
    return true;
  };
  return space;
}

// Strings in the module's memory: encode(name, value) puts a string's UTF-8
// form there (the NUL check first) and returns its length; style(k, n) then
// converts it in style k and returns the result, as often as wanted.
//
// `ascii`, where given, is { isAscii(value), over(memory) }: whether a
// string is ASCII alone, and, for the memory's ArrayBuffer, { read(start,
// end), write(value, at) }, which read and write such a string one byte a
// unit. Only ASCII letters change, so a text of ASCII alone has a result of
// ASCII alone. A text is known to be ASCII alone when UTF-8 takes a byte for
// each of its units; from LONG_ASCII units, it is asked first and written
// through `ascii` (below that, encodeInto's time is less than the question's).
const LONG_ASCII = 2048;

function strings(module, ascii = null) {
  const space = workspace(module, ascii);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let isAscii = false;
  return {
    space,
    decoder,
    encode(name, value) {
      const nul = value.indexOf('\0');
      if (nul >= 0) throw nulError(name, nul);
      // UTF-8 takes at most three bytes for each UTF-16 unit.
      if (!space.reserve(3 * value.length)) throw noMemory(name);
      if (ascii !== null && value.length >= LONG_ASCII && ascii.isAscii(value)) {
        isAscii = true;
        return space.ascii.write(value, space.at);
      }
      const n = encoder.encodeInto(value, space.input).written;
      isAscii = n === value.length;
      return n;
    },
    style(k, n) {
      module.morvel_convert(k, space.at, space.out, n);
      if (isAscii && space.ascii !== null) return space.ascii.read(space.out, space.out + n);
      return decoder.decode(space.heap.subarray(space.out, space.out + n));
    },
  };
}

// The module in the shape of the addon, for index.js, which checks each
// argument and allocates each result: a function for each style that
// converts a string into a string, or a Uint8Array of n > 0 bytes into `into`
// (n bytes, returned); `styles`, the list of styles; version(). `ascii` is
// that of strings.
export function addonShape(module, ascii = null) {
  const texts = strings(module, ascii);
  const { space, decoder } = texts;
  const shape = { styles: STYLES };
  STYLES.forEach((name, k) => {
    shape[name] = function convert(value, into) {
      if (typeof value === 'string') return texts.style(k, texts.encode(name, value));
      // The text's length as the caller read it, which a growable
      // SharedArrayBuffer may have left behind since.
      const n = lengthOf(into);
      if (!space.reserve(n)) throw noMemory(name);
      const { heap, at, out } = space;
      // The bytes are read once, into the module's memory, so that another
      // thread writing a SharedArrayBuffer meanwhile changes nothing.
      heap.set(lengthOf(value) === n ? value : subarrayOf(value, 0, n), at);
      const nul = module.morvel_find_nul(at, n);
      if (nul < n) throw nulError(name, nul);
      module.morvel_convert(k, at, out, n);
      into.set(space.resultOf(n));
      return into;
    };
  });
  const heap = new Uint8Array(module.memory.buffer);
  const at = module.morvel_version();
  const versionText = decoder.decode(heap.subarray(at, heap.indexOf(0, at)));
  shape.version = function version() {
    return versionText;
  };
  return shape;
}

// The seven styles and version() over the exports of an instance of
// morvel.wasm, where no index.js stands before them (browser.mjs, the page):
// `output(n)` makes the array of n bytes that a Uint8Array's result is
// written into.
export function bind(module, output) {
  const native = addonShape(module);
  const api = {};
  for (const name of STYLES) {
    const convert = native[name];
    api[name] = {
      [name](value) {
        if (typeof value === 'string') return convert(value);
        if (tagOf(value) !== 'Uint8Array') throw typeError(name, describe(value));
        const n = lengthOf(value);
        if (n === 0 && detached(bufferOf(value))) throw typeError(name, 'a Uint8Array over a detached ArrayBuffer');
        let result;
        try {
          result = output(n);
        } catch {
          throw noMemory(name);
        }
        return n === 0 ? result : convert(value, result);
      },
    }[name];
  }
  api.version = native.version;
  return api;
}

// A string in all seven styles at once, in the order of STYLES, read into
// the module once: the page shows them all as its text is typed.
export function everyStyle(module) {
  const texts = strings(module);
  return function styles(value) {
    const n = texts.encode('styles', value);
    return STYLES.map((name, k) => texts.style(k, n));
  };
}

// A text converted in pieces, as a file is read: each piece's result comes
// back as soon as it is converted, but for at most three bytes of a title's
// last word, whose end the next piece shows; the last piece ends the text.
// With `lines`, every newline starts a new text.
export function pieces(module, name, lines = false) {
  const k = STYLES.indexOf(name);
  if (k < 0) throw new RangeError(`morvel: no style ${name}`);
  const space = workspace(module);
  const state = module.morvel_state_new();
  if (state === 0) throw noMemory(name);
  let held = new Uint8Array(0);
  return {
    convert(piece, last) {
      const n = held.length + piece.length;
      if (!space.reserve(n)) throw noMemory(name);
      const { heap, at, out } = space;
      heap.set(held, at);
      heap.set(piece, at + held.length);
      const done = module.morvel_convert_span(k, at, out, n, state, lines ? 1 : 0, last ? 1 : 0);
      held = heap.slice(at + done, at + n);
      return heap.slice(out, out + done);
    },
    release() {
      module.morvel_release(state);
      if (space.room >= 0) module.morvel_release(space.at);
      space.room = -1;
    },
  };
}
