'use strict';
// Tests of the WebAssembly module itself (node --test, run once by
// test/run.js): its wasm tier against morvel-plain.wasm, the same core over
// the plain forms alone (both from CMake's preset wasm, in build/wasm), whole
// and in pieces; and the package's two sides against each other, results and
// errors alike.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const { STYLES, addonShape, bind, pieces } = require('../wasm.cjs');

const built = path.join(__dirname, '..', '..', 'build', 'wasm');
const instantiate = (file) => new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(file)), {}).exports;
const simd = instantiate(path.join(__dirname, '..', 'prebuilds', 'morvel.wasm'));
const plainFile = path.join(built, 'morvel-plain.wasm');
const plain = fs.existsSync(plainFile) ? instantiate(plainFile) : null;

// A small seeded generator: a failing case is made again from its seed.
function random(seed) {
  let x = seed >>> 0 || 1;
  return (n) => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) % n;
  };
}

// Texts dense in what the styles look at: letters of both cases, every
// separator and terminator, CR, every minor word in some case and words that
// differ from one in a letter or its length, bytes beyond ASCII; no NUL.
const PARTS = ['a', 'an', 'the', 'of', 'in', 'it', 'x', 'WORD', 'Walk', 'eNd', ' ', '  ', '\t', '\n', '\r', '\r\n',
  '.', '!', '?', '. ', '@', '[', '`', '{', 'Z', 'z', '\xc3\xa9', '\xff', '\x80', '1',
  'A', 'AND', 'But', 'oR', 'nor', 'FOR', 'yEt', 'So', 'IN', 'On', 'at', 'To', 'BY', 'Of', 'up', 'AS', 'is', 'IF', 'iT',
  'ax', 'ant', 'thy', 'tho', 'ye', 'buy', 'bu', 'nob', 'fob', 'fo', 'yeti', 'sot', 'io', 'ot', 'ta', 'ny', 'fr', 'ab',
  'ib', 'o', 'i', 't', 'e', 'ofe', 'upa', 'Ã', 'th\xe5', 'a\xe9'];
// With `spaced`, every other part or so is followed by a separator, so that
// the words stand apart as the minor words of a title must.
function textOf(rand, n, spaced = false) {
  let s = '';
  while (s.length < n) {
    s += PARTS[rand(PARTS.length)];
    if (spaced && rand(2) === 0) s += ' \t\n'[rand(3)];
  }
  return Buffer.from(s.slice(0, n), 'latin1');
}

// The lengths around every block and chunk edge of the vector forms.
const LENGTHS = [...Array(100).keys(), 127, 128, 129, 255, 256, 257, 1000, 4095, 4096, 4097];

function convertWhole(module, k, input) {
  const at = module.morvel_alloc(2 * input.length + 1);
  const heap = new Uint8Array(module.memory.buffer);
  heap.set(input, at);
  assert.equal(module.morvel_convert(k, at, at + input.length, input.length), 0);
  const out = Buffer.from(heap.slice(at + input.length, at + 2 * input.length));
  module.morvel_release(at);
  return out;
}

function convertInPieces(module, name, input, cuts, lines) {
  const text = pieces(module, name, lines);
  const out = [];
  let from = 0;
  for (const to of [...cuts, input.length]) {
    out.push(text.convert(input.subarray(from, to), to === input.length));
    from = to;
  }
  text.release();
  return Buffer.concat(out);
}

test('the wasm tier gives what the plain forms give, whole and in pieces', { skip: plain === null && `no ${plainFile}` }, () => {
  const rand = random(0x5eed);
  STYLES.forEach((name, k) => {
    for (const [n, spaced] of LENGTHS.flatMap((n) => [[n, false], [n, true]])) {
      const input = textOf(rand, n, spaced);
      const want = convertWhole(plain, k, input);
      const label = `${name}(${JSON.stringify(input.toString('latin1'))})`;
      assert.deepEqual(convertWhole(simd, k, input), want, label);
      const cuts = [...new Set(Array.from({ length: rand(4) }, () => rand(n + 1)))].sort((a, b) => a - b);
      assert.deepEqual(convertInPieces(simd, name, input, cuts, false), want, `${label} cut at ${cuts}`);
      assert.deepEqual(convertInPieces(simd, name, input, cuts, true),
        convertInPieces(plain, name, input, [], true), `${label} by lines, cut at ${cuts}`);
    }
  });
});

test('the module finds the first NUL of a text wherever it lies, or none', () => {
  const at = simd.morvel_alloc(600);
  const heap = () => new Uint8Array(simd.memory.buffer);
  for (let n = 0; n <= 300; n++) {
    heap().fill(0x61, at, at + n + 16);
    heap()[at + n] = 0;  // past the text: never found
    assert.equal(simd.morvel_find_nul(at, n), n, `no NUL in ${n} bytes`);
    for (const nul of new Set([0, 1, 15, 16, 17, 63, 64, 127, 128, 129, 200, n - 17, n - 16, n - 15, n - 1])) {
      if (nul < 0 || nul >= n) continue;
      heap()[at + nul] = 0;
      if (nul + 5 < n) heap()[at + nul + 5] = 0;  // a later one changes nothing
      assert.equal(simd.morvel_find_nul(at, n), nul, `a NUL at ${nul} of ${n} bytes`);
      heap().fill(0x61, at, at + n);
    }
  }
  simd.morvel_release(at);
});

test('a style number out of range converts nothing', () => {
  assert.equal(simd.morvel_convert(STYLES.length, 0, 0, 0), -1);
  assert.throws(() => pieces(simd, 'shouty'), RangeError);
});

test('memory grown by one side of the module leaves the other working', () => {
  const morvel = bind(simd, Buffer.allocUnsafe);
  // As wasm-node.js has it: ASCII through a Buffer over the memory.
  const shaped = addonShape(simd, {
    byteLength: (value) => Buffer.byteLength(value),
    over(memory) {
      const bytes = Buffer.from(memory);
      return { read: (start, end) => bytes.toString('latin1', start, end), write: (value, at) => bytes.write(value, at, 'latin1') };
    },
  });
  assert.equal(morvel.title('a WALK'), 'A Walk');
  assert.equal(shaped.title('a WALK'), 'A Walk');
  assert.deepEqual(morvel.lower(Buffer.from('XYZ')), Buffer.from('xyz'));
  const text = pieces(simd, 'upper');
  text.convert(Buffer.alloc(8 << 20, 0x61), false);  // grows the memory under the others' views
  assert.equal(morvel.title('a WALK in the park'), 'A Walk in the Park');
  assert.equal(shaped.title('a WALK in the park'), 'A Walk in the Park');
  assert.equal(shaped.upper('caf\u00e9 au lait'), 'CAF\u00e9 AU LAIT');
  const long = 'a WALK in the park. '.repeat(200);
  assert.equal(shaped.title(long), morvel.title(long));
  assert.equal(shaped.title(`${long}\u00e9`), morvel.title(`${long}\u00e9`));
  assert.equal(shaped.title(`${long}\ud800`), morvel.title(`${long}\ud800`));
  text.convert(Buffer.alloc(64 << 20, 0x61), false);  // and again, with a long text written through the views
  assert.equal(shaped.title(long), morvel.title(long));
  assert.deepEqual(morvel.lower(Buffer.from('ABC')), Buffer.from('abc'));
  text.release();
});

// An instance of its own, whose allocations are counted: what the module
// is asked for, and how far its memory grows.
function counted() {
  const module = instantiate(path.join(__dirname, '..', 'prebuilds', 'morvel.wasm'));
  const asked = [];
  const alloc = module.morvel_alloc;
  return { asked, module: { ...module, morvel_alloc: (n) => { asked.push(n >>> 0); return alloc(n); } } };
}
const pages = (n) => Math.ceil(n / 65536) * 65536;
const NODE_ASCII = {
  byteLength: (value) => Buffer.byteLength(value),
  over(memory) {
    const bytes = Buffer.from(memory);
    return { read: (start, end) => bytes.toString('latin1', start, end), write: (value, at) => bytes.write(value, at, 'latin1') };
  },
};

test('the module\'s memory grows to what a text needs, never twice that', () => {
  const mib = 1 << 20;
  const a = 'tHE eNd. a WALK in the park! '.repeat(40000);
  const wide = '\u65e5\u672c a WALK '.repeat(20000);
  const reference = bind(simd, Buffer.allocUnsafe);
  // Bytes: the input's room and the result's, each the text's length.
  for (const shape of [(module) => bind(module, Buffer.allocUnsafe), (module) => addonShape(module, NODE_ASCII)]) {
    const { asked, module } = counted();
    const morvel = shape(module);
    const start = module.memory.buffer.byteLength;
    for (const n of [6 * mib, 7 * mib, 7 * mib - 5, 3 * mib]) {
      assert.deepEqual(morvel.upper(Buffer.alloc(n, 0x61), Buffer.allocUnsafe(n)), Buffer.alloc(n, 0x41));
    }
    assert.deepEqual(asked, [6 * mib, 6 * mib, 7 * mib, 7 * mib]);
    const grown = module.memory.buffer.byteLength - start;
    assert.ok(grown <= 14 * mib + 65536 * 4, `the memory grew by ${grown} bytes for texts of 7 MiB`);
  }
  // Strings: UTF-8's length where Node gives it, else three bytes a unit for
  // the input and what it took for the result.
  for (const [helper, text, want] of [
    [NODE_ASCII, a, [a.length, a.length]],
    [null, a, [3 * a.length, a.length]],
    [NODE_ASCII, wide, [Buffer.byteLength(wide), Buffer.byteLength(wide)]],
    [null, wide, [3 * wide.length, wide.length, Buffer.byteLength(wide)]],
  ]) {
    const { asked, module } = counted();
    const morvel = helper === null ? bind(module, Buffer.allocUnsafe) : addonShape(module, helper);
    assert.equal(morvel.title(text), reference.title(text));
    assert.deepEqual(asked, want.map(pages), `${helper === null ? 'TextEncoder' : 'Buffer'}: ${text.slice(0, 12)}`);
  }
});

test('blocks above 2 GiB, and a text the module cannot hold', () => {
  const { module } = counted();
  const morvel = bind(module, Buffer.allocUnsafe);
  // Two blocks that are never written take address space, not memory, and
  // put the next above 2 GiB, where the module's i32 addresses read as
  // negative numbers in JavaScript.
  const holes = [module.morvel_alloc(1.1 * 2 ** 30), module.morvel_alloc(1.1 * 2 ** 30)];
  assert.ok(holes.every((at) => at !== 0), 'no room for the two blocks');
  assert.equal(morvel.title('a WALK in the park'), 'A Walk in the Park');
  assert.deepEqual(morvel.upper(Buffer.from('caf\u00e9')), Buffer.from('CAF\u00e9'));
  const text = pieces(module, 'upper');
  assert.deepEqual(Buffer.from(text.convert(Buffer.from('a WALK'), true)), Buffer.from('A WALK'));
  text.release();
  // 3 GiB of input and as much of result cannot be held: ENOMEM, and the
  // next text converts. The buffer is never written, so it takes no memory.
  assert.throws(() => morvel.lower(Buffer.allocUnsafe(3 * 2 ** 30)), { code: 'ENOMEM' });
  assert.equal(morvel.lower('AB'), 'ab');
});

const { addon: native, wasm } = require('../sides.js');
// The side of browsers, with Buffers for the results as in Node.
const bound = bind(simd, Buffer.allocUnsafe);

function outcome(fn) {
  try {
    const got = fn();
    return { got, type: Buffer.isBuffer(got) ? 'Buffer' : typeof got };
  } catch (error) {
    return { name: error.name, code: error.code, message: error.message, proto: Object.getPrototypeOf(error) };
  }
}

test('the addon and the WebAssembly side agree, results and errors', { skip: !native.libraryPath.endsWith('.node') && 'no addon' }, () => {
  assert.ok(wasm.libraryPath.endsWith('.wasm'));
  const rand = random(42);
  const strings = ['', 'a\0', '\u00e9\0x', 'a\ud800b', '\udc00', '\u{1f600}\0', 'tHE eNd. a WALK in th\u00e9 park! '.repeat(300)];
  for (let i = 0; i < 200; i++) {
    let s = textOf(rand, rand(80)).toString('latin1');
    if (i % 3 === 0) s += String.fromCharCode(rand(0x10000)).replace('\0', '');
    strings.push(s);
  }
  const detached = new Uint8Array(new ArrayBuffer(8));
  structuredClone(detached.buffer, { transfer: [detached.buffer] });
  // A view left out of bounds by shrinking its resizable ArrayBuffer.
  const resizable = new ArrayBuffer(16, { maxByteLength: 64 });
  const outside = new Uint8Array(resizable, 8, 4);
  resizable.resize(4);
  const values = [...strings, ...strings.map((s) => Buffer.from(s)), new Uint8Array([0x61, 0, 0x62]), new Uint8Array(0),
    detached, outside, new Uint8Array(resizable, 4), undefined, null, 7, 1n, Symbol('s'), () => 1, {}, [], new Uint16Array(1), Object.create(Uint8Array.prototype),
    { get constructor() { throw new Error(); } }];
  const proxy = new Proxy({}, { get() { throw new Error(); } });
  for (const name of STYLES) {
    values.forEach((value, i) => {
      const want = outcome(() => native[name](value));
      assert.deepEqual(outcome(() => wasm[name](value)), want, `${name} of value ${i}`);
      assert.deepEqual(outcome(() => bound[name](value)), want, `${name} of value ${i}, bound`);
    });
    // Only Node can tell a Proxy (util.types.isProxy).
    assert.deepEqual(outcome(() => wasm[name](proxy)), outcome(() => native[name](proxy)), `${name} of a Proxy`);
  }
  assert.equal(wasm.version(), native.version());
  assert.equal(bound.version(), native.version());
  assert.deepEqual(Object.keys(wasm), Object.keys(native));
});
