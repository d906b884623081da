'use strict';
// Tests of the morvel package: node --test (npm test runs them on each side,
// test/run.js), against the addon that build.js built for this platform, or
// with MORVEL_WASM=1 against the WebAssembly module of build-wasm.js.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const v8 = require('node:v8');
const vm = require('node:vm');
const { MessageChannel, Worker } = require('node:worker_threads');

const morvel = require('..');

const { STYLES, readVectors } = require('./vectors.js');

const VECTORS = readVectors();

test('vectors as Buffers and Uint8Arrays give Buffers', () => {
  for (const [style, input, want] of VECTORS) {
    for (const data of [input, new Uint8Array(input)]) {
      const got = morvel[style](data);
      assert.ok(Buffer.isBuffer(got), `${style} gave ${got}`);
      assert.deepEqual(got, want, `${style}(${JSON.stringify(input.toString('latin1'))})`);
    }
  }
});

test('vectors as strings, where they are UTF-8', () => {
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  let rows = 0;
  for (const [style, input, want] of VECTORS) {
    let text;
    let wantText;
    try {
      [text, wantText] = [utf8.decode(input), utf8.decode(want)];
    } catch {
      continue;
    }
    rows++;
    const got = morvel[style](text);
    assert.equal(typeof got, 'string');
    assert.equal(got, wantText, `${style}(${JSON.stringify(text)})`);
  }
  assert.ok(rows > VECTORS.length / 2, `only ${rows} rows as strings`);
});

test('bytes that are not UTF-8, a view into a larger buffer, and the input left as it was', () => {
  const every = Buffer.alloc(255);
  for (let i = 0; i < 255; i++) every[i] = i + 1;
  const got = morvel.upper(every);
  for (let i = 0; i < 255; i++) {
    const b = i + 1;
    assert.equal(got[i], b >= 0x61 && b <= 0x7a ? b - 0x20 : b);
  }
  const whole = Buffer.from('xxa WALK in theory');
  assert.deepEqual(morvel.title(whole.subarray(2, 15)), Buffer.from('A Walk in the'));
  assert.equal(whole.toString(), 'xxa WALK in theory');
  const text = 'Hello';
  morvel.upper(text);
  assert.equal(text, 'Hello');
});

test('Buffer results kept together never share bytes', () => {
  // Sizes on both sides of the ones index.js cuts from a shared slab, each
  // kept while the next are made, so that results that overlapped would show.
  const kept = [];
  for (let round = 0; round < 12; round++) {
    for (const n of [1, 4095, 4096, 4097, 6000, 8191, 8192, 8193]) {
      const text = Buffer.alloc(n, 0x61 + ((round + n) % 26));
      kept.push([text, morvel.upper(text)]);
    }
  }
  for (const [text, got] of kept) {
    assert.equal(got.length, text.length);
    assert.ok(got.every((b) => b === text[0] - 0x20), `a result of ${text.length} bytes changed`);
  }
});

test('non-ASCII text comes back intact', () => {
  const text = 'Gr\u00fc\u00dfe, \u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 und \u65e5\u672c\u8a9e \u{1f600} stra\u00dfe';
  assert.equal(morvel.upper(text), 'GR\u00fc\u00dfE, \u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 UND \u65e5\u672c\u8a9e \u{1f600} STRA\u00dfE');
  // As in every UTF-8 encoding of Node, a lone surrogate becomes U+FFFD.
  assert.equal(morvel.upper('a\ud800b'), 'A\ufffdB');
  // Each string as its UTF-8 bytes through the Buffer form, with characters of
  // one, two, three and four bytes and lone surrogates, short and long (past
  // every buffer the addon keeps on its stack), Latin-1 only and wider.
  const long = 'tHE eNd. a WALK in th\u00e9 park! '.repeat(400);
  const texts = [text, 'a\ud800', '\udc00x', 'x\ud83d', '\ud83d\ude00aB', '\u00e9'.repeat(5000) + 'AbC dE', long,
    `${long}\u0101 \u{1f600} end`, `\u{1f600}${'wORD '.repeat(3000)}\ud800`];
  for (const style of STYLES) {
    for (const t of texts) {
      assert.equal(morvel[style](t), morvel[style](Buffer.from(t)).toString(), `${style}(${JSON.stringify(t.slice(0, 20))})`);
    }
  }
});

test('a NUL inside throws a RangeError', () => {
  for (const style of STYLES) {
    for (const text of ['\0', 'a\0', 'ab\0cd', Buffer.from('ab\0cd'), new Uint8Array([0x61, 0])]) {
      assert.throws(() => morvel[style](text), (error) => {
        assert.ok(error instanceof RangeError);
        assert.equal(error.code, 'ERR_INVALID_ARG_VALUE');
        assert.match(error.message, new RegExp(`^morvel\\.${style}: the text holds a NUL at index \\d$`));
        return true;
      });
    }
  }
  // The index counts the argument's own units: UTF-16 units of a string, bytes of a buffer.
  const long = 'x'.repeat(40000);
  for (const [text, index] of [['ab\0', 2], ['\u00e9\0', 1], ['\u65e5\u{1f600}\0', 3], ['a\ud800\0', 2],
    [`${long}\u00e9\0`, 40001], [Buffer.from('\u00e9\0'), 2]]) {
    assert.throws(() => morvel.title(text), { message: `morvel.title: the text holds a NUL at index ${index}` });
  }
});

test('another type, or a hostile object, throws the module\'s own TypeError', () => {
  const detached = new Uint8Array(new ArrayBuffer(8));
  structuredClone(detached.buffer, { transfer: [detached.buffer] });
  // A view that a resizable ArrayBuffer, shrunk, left beyond its end.
  const resizable = new ArrayBuffer(16, { maxByteLength: 32 });
  const outOfBounds = new Uint8Array(resizable, 8, 4);
  resizable.resize(4);
  const trap = () => {
    throw new Error('trap');
  };
  const bad = [
    [undefined, 'type undefined'], [null, 'null'], [1, 'type number'], [1n, 'type bigint'], [true, 'type boolean'],
    [Symbol('a'), 'type symbol'], [() => 'a', 'type function'], [{}, 'an instance of Object'],
    [['a'], 'an instance of Array'], [new Uint16Array(2), 'an instance of Uint16Array'],
    [new Uint8ClampedArray(2), 'an instance of Uint8ClampedArray'], [new ArrayBuffer(2), 'an instance of ArrayBuffer'],
    [Object.create(Uint8Array.prototype), 'an instance of Uint8Array'], [Object.create(null), 'an object'],
    [{ constructor: 5 }, 'an object'],
    [new Proxy({}, { get: trap, getPrototypeOf: trap }), 'a Proxy (the text must be the Uint8Array itself)'],
    [new Proxy(new Uint8Array(4), {}), 'a Proxy (the text must be the Uint8Array itself)'],
    [{ get constructor() { throw new Error('getter'); } }, 'an object'],
    [new (class ThisClassNameIsLongerThanSixtyFourBytesSoThatNoFixedBufferHoldsIt {})(),
      'an instance of ThisClassNameIsLongerThanSixtyFourBytesSoThatNoFixedBufferHoldsIt'],
    [detached, 'a Uint8Array over a detached ArrayBuffer'],
    [outOfBounds, 'a Uint8Array out of the bounds of its resized ArrayBuffer'],
  ];
  for (const style of STYLES) {
    for (const [value, received] of bad) {
      assert.throws(() => morvel[style](value), (error) => {
        assert.ok(error instanceof TypeError, `${style}: ${error}`);
        assert.equal(error.code, 'ERR_INVALID_ARG_TYPE');
        assert.equal(error.message,
          `morvel.${style}: the text must be a string, Buffer or Uint8Array; received ${received}`);
        return true;
      });
    }
  }
  // The addon's own message, for a caller that reaches it without index.js,
  // keeps a constructor's name whole however long it is.
  if (!morvel.libraryPath.endsWith('.wasm')) {
    const addon = require(morvel.libraryPath);
    const long = 'Name'.repeat(100);
    const named = { [long]: class {} }[long];
    for (const [value, received] of [[1, 'type number'], [null, 'null'], [{}, 'an instance of Object'],
      [Object.create(null), 'an object'], [new named(), `an instance of ${long}`]]) {
      assert.throws(() => addon.title(value), {
        name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE',
        message: `morvel.title: the text must be a string, Buffer or Uint8Array; received ${received}`,
      });
    }
  }
});

test('a result in a transfer list empties no other result and breaks no later call', async () => {
  // Results of 4-8 KiB share a slab; transferring one result's ArrayBuffer
  // copies it (the slab is untransferable, as Node's pool is) or is refused.
  const { port1 } = new MessageChannel();
  const transfers = [
    (a) => port1.postMessage(a, [a.buffer]),
    (a) => structuredClone(a, { transfer: [a.buffer] }),
  ];
  try {
    for (const transfer of transfers) {
      for (const n of [100, 4096, 5000, 8192, 9000]) {
        const a = morvel.upper(Buffer.alloc(n, 0x78));
        const b = morvel.upper(Buffer.alloc(n, 0x79));
        try {
          transfer(a);
        } catch (error) {
          assert.equal(error.name, 'DataCloneError');
        }
        assert.equal(b.length, n);
        assert.ok(b.every((c) => c === 0x59), `the other result of ${n} bytes changed`);
        for (const m of [4096, 6000, 8192]) {
          assert.deepEqual(morvel.upper(Buffer.alloc(m, 0x61)), Buffer.alloc(m, 0x41), `${m} bytes after a transfer`);
        }
      }
    }
  } finally {
    port1.close();
  }
  // What the other side receives is the result.
  const channel = new MessageChannel();
  const received = await new Promise((resolve) => {
    channel.port2.once('message', resolve);
    const a = morvel.lower(Buffer.alloc(5000, 0x41));
    channel.port1.postMessage(a, [a.buffer]);
  });
  channel.port1.close();
  assert.deepEqual(Buffer.from(received), Buffer.alloc(5000, 0x61));
});

test('a growable SharedArrayBuffer grown by another thread during the calls', async () => {
  // The worker grows the buffer while this thread converts a view that
  // follows its length: each call gives the text as it was when read, or the
  // NUL error of a tail not yet written (growth adds zeros), never another.
  const shared = new SharedArrayBuffer(4096, { maxByteLength: 96 * 1024 });
  new Uint8Array(shared).fill(0x61);
  const view = new Uint8Array(shared);
  const code = `
    const { workerData: shared, parentPort } = require('node:worker_threads');
    const bytes = new Uint8Array(shared);
    parentPort.postMessage('started');
    while (shared.byteLength + 16 <= shared.maxByteLength) {
      const from = shared.byteLength;
      shared.grow(from + 16);
      bytes.fill(0x61, from);
    }`;
  const worker = new Worker(code, { eval: true, workerData: shared });
  await new Promise((resolve) => worker.once('message', resolve));
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  let calls = 0;
  let done = false;
  exited.then(() => { done = true; });
  while (!done || calls < 1000) {
    for (let k = 0; k < 200; k++, calls++) {
      const before = view.length;
      let got;
      try {
        got = morvel.upper(view);
      } catch (error) {
        assert.equal(error.code, 'ERR_INVALID_ARG_VALUE', `${error}`);
        continue;
      }
      assert.ok(got.length >= before && got.length <= view.length, `${got.length} bytes of ${before}-${view.length}`);
      assert.ok(got.every((c) => c === 0x41));
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  await exited;
});

test('a Uint8Array over a SharedArrayBuffer', () => {
  const shared = new Uint8Array(new SharedArrayBuffer(16), 2, 9);
  shared.set(Buffer.from('a WALK in'));
  assert.deepEqual(morvel.title(shared), Buffer.from('A Walk in'));
});

test('a function for each style of the addon, named as its style', () => {
  if (!morvel.libraryPath.endsWith('.wasm')) assert.deepEqual(require(morvel.libraryPath).styles, STYLES);
  assert.deepEqual(Object.keys(morvel).sort(), [...STYLES, 'libraryPath', 'version'].sort());
  for (const style of STYLES) assert.equal(morvel[style].name, style);
});

test('version, and the side the package loads', () => {
  assert.equal(morvel.version(), '1.0.0');
  const prebuilds = path.join(__dirname, '..', 'prebuilds');
  assert.equal(morvel.libraryPath, process.env.MORVEL_WASM === '1' ? path.join(prebuilds, 'morvel.wasm')
    : path.join(prebuilds, `${process.platform}-${process.arch}`, 'morvel.node'));
  // A package without the addon for this platform is its WebAssembly side.
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'morvel-node-'));
  try {
    for (const file of ['index.js', 'wasm-node.js', 'wasm.cjs', 'prebuilds/morvel.wasm']) {
      fs.mkdirSync(path.dirname(path.join(tmp, file)), { recursive: true });
      fs.copyFileSync(path.join(__dirname, '..', file), path.join(tmp, file));
    }
    const wasm = require(tmp);
    assert.equal(wasm.libraryPath, path.join(tmp, 'prebuilds', 'morvel.wasm'));
    assert.equal(wasm.title('a WALK in the park'), 'A Walk in the Park');
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

// In the source tree (a copy of the tests beside a built addon has no READMEs).
const inTree = fs.existsSync(path.join(__dirname, '..', 'package.json'));
test('the environment variables the package reads are those its READMEs name', { skip: !inTree && 'not in the source tree' }, () => {
  const here = path.join(__dirname, '..');
  const files = require('../package.json').files.filter((file) => /\.[cm]?js$/.test(file));
  const read = new Set(files.flatMap((file) =>
    [...fs.readFileSync(path.join(here, file), 'utf8').matchAll(/process\.env\.(\w+)/g)].map((match) => match[1])));
  assert.deepEqual([...read], ['MORVEL_WASM']);
  for (const readme of [path.join(here, 'README.md'), path.join(here, '..', 'README.md')]) {
    const words = fs.readFileSync(readme, 'utf8').replace(/\s+/g, ' ');
    assert.doesNotMatch(words, /reads no environment variable(?! but)/, readme);
    for (const name of read) assert.ok(words.includes(`\`${name}`), `${readme} does not name ${name}`);
  }
});

test('many calls on a large text do not grow memory', () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  // Each call's result is a megabyte: one not released would add that much.
  const text = 'a WALK in th\u00e9 park. '.repeat(1 << 16);
  const bytes = Buffer.from(text);
  for (const style of STYLES) morvel[style](text);
  gc();
  const before = process.memoryUsage().rss;
  for (let i = 0; i < 600; i++) {
    const result = morvel[STYLES[i % STYLES.length]](i % 2 ? text : bytes);
    assert.equal(result.length, i % 2 ? text.length : bytes.length);
    if (i % 50 === 0) gc();
  }
  gc();
  const grown = process.memoryUsage().rss - before;
  assert.ok(grown < 96 * 1024 * 1024, `resident size grew by ${grown} bytes`);
});

test('eight worker threads at once give what this thread gives', async () => {
  // Texts on both sides of every length the addon treats apart.
  const texts = [];
  for (const n of [0, 1, 17, 31, 32, 33, 255, 4096, 5461, 5462, 70000]) {
    texts.push('tHE eNd. a WALK in th\u00e9 park! '.repeat(Math.ceil(n / 30) + 1).slice(0, n));
  }
  const want = STYLES.map((style) => texts.map((text) => morvel[style](text)));
  const code = `
    const { parentPort, workerData } = require('node:worker_threads');
    const morvel = require(workerData.module);
    let wrong = 0;
    for (let round = 0; round < 40; round++) {
      workerData.styles.forEach((style, s) => {
        workerData.texts.forEach((text, t) => {
          if (morvel[style](text) !== workerData.want[s][t]) wrong++;
          if (!morvel[style](Buffer.from(text)).equals(Buffer.from(workerData.want[s][t]))) wrong++;
        });
      });
    }
    parentPort.postMessage(wrong);`;
  const workerData = { module: path.join(__dirname, '..'), styles: STYLES, texts, want };
  const wrong = await Promise.all(Array.from({ length: 8 }, () => new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true, workerData });
    worker.once('message', resolve);
    worker.once('error', reject);
  })));
  assert.deepEqual(wrong, new Array(8).fill(0));
});
