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
// taken again for what it needs when a longer text comes, so that a call
// allocates nothing there.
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
const atOf = Function.prototype.call.bind(typedArray.at);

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

// A Uint8Array of length 0 is an empty text, unless its ArrayBuffer was
// detached or shrunk below the view: then it has no text at all, as the
// Node entry (index.js) says.
function checkEmpty(name, value) {
  try {
    new Uint8Array(bufferOf(value), 0, 0);
  } catch {
    throw typeError(name, 'a Uint8Array over a detached ArrayBuffer');
  }
  try {
    atOf(value, 0);
  } catch {
    throw typeError(name, 'a Uint8Array out of the bounds of its resized ArrayBuffer');
  }
}

// The module's memory for the texts: a block of `inRoom` bytes for the
// input at `at`, and one of `outRoom` bytes for the result at `out`, each
// taken for what the text at hand needs, in whole pages of 64 KiB, and kept
// for the next text. When a longer text comes both are given back before the
// new ones are taken, so that the allocator can join them: the memory grows
// to what the longest text needs, never twice that. Addresses are 32 bits
// (`>>> 0`: from 2 GiB on, the module's i32 reads as negative in JavaScript).
// The views of the memory are made again whenever it has grown (which
// leaves the old ones empty), with `ascii.over`'s where `ascii` is given
// (see strings).
const PAGE = 1 << 16;
const ADDRESSES = 2 ** 32;

function workspace(module, ascii = null) {
  const space = {
    heap: new Uint8Array(0), input: null, at: 0, out: 0, inRoom: -1, outRoom: -1, ascii: null, result: null,
    resultLength: -1,
  };
  const view = () => {
    space.heap = new Uint8Array(module.memory.buffer);
    space.input = space.heap.subarray(space.at, space.at + Math.max(space.inRoom, 0));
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
  const roomFor = (n) => Math.max(Math.ceil(n / PAGE), 1) * PAGE;
  const take = (room) => (room < ADDRESSES ? module.morvel_alloc(room) >>> 0 : 0);
  const give = (which) => {
    if (space[`${which}Room`] >= 0) module.morvel_release(space[which === 'in' ? 'at' : 'out']);
    space[`${which}Room`] = -1;
  };
  // Room for n bytes of input and m of result; false when the module's
  // memory cannot hold them.
  space.reserve = (n, m = n) => {
    if (space.heap.byteLength === 0) view();
    if (n <= space.inRoom && m <= space.outRoom) return true;
    give('in');
    give('out');
    const [inRoom, outRoom] = [roomFor(n), roomFor(m)];
    const at = take(inRoom);
    const out = at === 0 ? 0 : take(outRoom);
    if (out === 0) {
      if (at !== 0) module.morvel_release(at);
      view();
      return false;
    }
    Object.assign(space, { at, out, inRoom, outRoom });
    view();
    return true;
  };
  // Room for m bytes of result, the input kept as it is.
  space.reserveResult = (m) => {
    if (m <= space.outRoom) return true;
    give('out');
    const outRoom = roomFor(m);
    const out = take(outRoom);
    if (out !== 0) Object.assign(space, { out, outRoom });
    view();
    return out !== 0;
  };
  space.release = () => {
    give('in');
    give('out');
  };
  return space;
}

// Strings in the module's memory: encode(name, value) puts a string's UTF-8
// form there (the NUL check first) and returns its length; style(k, n) then
// converts it in style k and returns the result, as often as wanted.
//
// `ascii`, where given, is { byteLength(value), over(memory) }: the length of
// a string's UTF-8, and, for the memory's ArrayBuffer, { read(start, end),
// write(value, at) }, which read and write a string of ASCII alone one byte a
// unit. Only ASCII letters change, so a text of ASCII alone has a result of
// ASCII alone. From LONG_ASCII units, the UTF-8's length is asked first
// (below that, encodeInto's time is less than the question's): it is the
// room the text takes, and where it is the string's length the string is
// ASCII alone and written through `ascii`. Without that length, the input's
// room is three bytes a unit (UTF-8's most for a UTF-16 unit) and the
// result's what encodeInto wrote.
const LONG_ASCII = 2048;

// Node's TextDecoder takes at most 2^29 - 24 bytes at once, whatever string
// they make: a longer result is decoded in pieces and joined.
const DECODED_AT_ONCE = 1 << 28;

function decode(decoder, bytes) {
  if (bytes.length <= DECODED_AT_ONCE) return decoder.decode(bytes);
  let text = '';
  for (let at = 0; at < bytes.length; at += DECODED_AT_ONCE) {
    text += decoder.decode(bytes.subarray(at, at + DECODED_AT_ONCE), { stream: true });
  }
  return text + decoder.decode();
}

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
      if (ascii !== null && value.length >= LONG_ASCII) {
        const n = ascii.byteLength(value);
        if (!space.reserve(n)) throw noMemory(name);
        isAscii = n === value.length;
        if (isAscii) return space.ascii.write(value, space.at);
        return encoder.encodeInto(value, space.input).written;
      }
      // UTF-8 takes at least one byte for each UTF-16 unit, and at most three.
      if (!space.reserve(3 * value.length, value.length)) throw noMemory(name);
      const n = encoder.encodeInto(value, space.input).written;
      if (!space.reserveResult(n)) throw noMemory(name);
      isAscii = n === value.length;
      return n;
    },
    style(k, n) {
      module.morvel_convert(k, space.at, space.out, n);
      if (isAscii && space.ascii !== null) return space.ascii.read(space.out, space.out + n);
      return decode(decoder, space.heap.subarray(space.out, space.out + n));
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
      const nul = module.morvel_find_nul(at, n) >>> 0;
      if (nul < n) throw nulError(name, nul);
      module.morvel_convert(k, at, out, n);
      into.set(space.resultOf(n));
      return into;
    };
  });
  const heap = new Uint8Array(module.memory.buffer);
  const at = module.morvel_version() >>> 0;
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
        if (n === 0) checkEmpty(name, value);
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
  const state = module.morvel_state_new() >>> 0;
  if (state === 0) throw noMemory(name);
  let held = new Uint8Array(0);
  return {
    convert(piece, last) {
      const n = held.length + piece.length;
      if (!space.reserve(n)) throw noMemory(name);
      const { heap, at, out } = space;
      heap.set(held, at);
      heap.set(piece, at + held.length);
      const done = module.morvel_convert_span(k, at, out, n, state, lines ? 1 : 0, last ? 1 : 0) >>> 0;
      held = heap.slice(at + done, at + n);
      return heap.slice(out, out + done);
    },
    release() {
      module.morvel_release(state);
      space.release();
    },
  };
}
