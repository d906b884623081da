'use strict';
// Tests of the morvel package: node --test (npm test). The library is the one
// MORVEL_LIBRARY names or, without it, the first the package's search finds.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const v8 = require('node:v8');
const vm = require('node:vm');

const morvel = require('..');

const STYLES = ['lower', 'upper', 'inverse', 'alternating', 'sentence', 'capitalized', 'title'];

// [style, input, result]; every row is also checked as UTF-8 bytes.
const SAMPLES = [
  ['lower', 'Hello, World!', 'hello, world!'],
  ['lower', '@Z_az{', '@z_az{'],
  ['lower', 'caf\u00e9 \u00c9T\u00c9', 'caf\u00e9 \u00c9t\u00c9'],
  ['upper', 'Hello, World!', 'HELLO, WORLD!'],
  ['upper', 'caf\u00e9 \u00c9T\u00c9', 'CAF\u00e9 \u00c9T\u00c9'],
  ['inverse', 'Hello, World!', 'hELLO, wORLD!'],
  ['inverse', 'Mixed CASE 123', 'mIXED case 123'],
  ['alternating', 'Hello, World!', 'hElLo, WoRlD!'],
  // Both bytes of each "é" and "É" count as positions.
  ['alternating', 'caf\u00e9 \u00c9T\u00c9', 'cAf\u00e9 \u00c9t\u00c9'],
  ['sentence', 'hello world. this is it', 'Hello world. This is it'],
  ['sentence', 'WHAT?yes!no', 'What?Yes!No'],
  ['sentence', 'version 2.0 is out', 'Version 2.0 Is out'],
  ['capitalized', 'a WALK in the park', 'A Walk In The Park'],
  ['capitalized', 'hELLO\tWORLD\r\nfoo', 'Hello\tWorld\r\nFoo'],
  ['capitalized', 'well-known fact', 'Well-known Fact'],
  ['title', 'a WALK in the park', 'A Walk in the Park'],
  ['title', 'THE END OF THE ROAD', 'The End of the Road'],
  ['title', 'x\r\nand y', 'X\r\nand Y'],
  ['title', '\u00e9t\u00e9 and more', '\u00e9t\u00e9 and More'],
  ['title', '', ''],
];

test('samples as strings', () => {
  for (const [style, input, want] of SAMPLES) {
    const got = morvel[style](input);
    assert.equal(typeof got, 'string');
    assert.equal(got, want, `${style}(${JSON.stringify(input)})`);
  }
});

test('samples as Buffers and Uint8Arrays give Buffers', () => {
  for (const [style, input, want] of SAMPLES) {
    const bytes = Buffer.from(input, 'utf8');
    const wantBytes = Buffer.from(want, 'utf8');
    for (const data of [bytes, new Uint8Array(bytes)]) {
      const got = morvel[style](data);
      assert.ok(Buffer.isBuffer(got), `${style} gave ${got}`);
      assert.deepEqual(got, wantBytes, `${style}(${JSON.stringify(input)})`);
    }
  }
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

test('non-ASCII text comes back intact', () => {
  const text = 'Gr\u00fc\u00dfe, \u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 und \u65e5\u672c\u8a9e \u{1f600} stra\u00dfe';
  assert.equal(morvel.upper(text), 'GR\u00fc\u00dfE, \u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 UND \u65e5\u672c\u8a9e \u{1f600} STRA\u00dfE');
  for (const style of STYLES) {
    assert.deepEqual(Buffer.from(morvel[style](text)), morvel[style](Buffer.from(text)), style);
  }
  // As in every UTF-8 encoding of Node, a lone surrogate becomes U+FFFD.
  assert.equal(morvel.upper('a\ud800b'), 'A\ufffdB');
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
  assert.throws(() => morvel.title('ab\0'), { message: 'morvel.title: the text holds a NUL at index 2' });
});

test('another type throws a TypeError', () => {
  const bad = [undefined, null, 1, 1n, true, {}, ['a'], new Uint16Array(2), new ArrayBuffer(2), Symbol('a')];
  for (const style of STYLES) {
    for (const value of bad) {
      assert.throws(() => morvel[style](value), (error) => {
        assert.ok(error instanceof TypeError);
        assert.equal(error.code, 'ERR_INVALID_ARG_TYPE');
        assert.match(error.message, new RegExp(`^morvel\\.${style}: the text must be a string, Buffer or Uint8Array`));
        return true;
      });
    }
  }
  assert.throws(() => morvel.upper(42), { message: /received type number$/ });
});

test('version', () => {
  assert.equal(morvel.version(), '1.0.0');
  assert.equal(typeof morvel.libraryPath, 'string');
});

// Replaces the package's native calls for the length of fn.
function withNative(replacements, fn) {
  const saved = {};
  for (const key of Object.keys(replacements)) {
    saved[key] = morvel._native[key];
    morvel._native[key] = replacements[key];
  }
  try {
    fn();
  } finally {
    Object.assign(morvel._native, saved);
  }
}

test('every result is freed, also when copying it out fails', () => {
  const freed = [];
  const realFree = morvel._native.free;
  const free = (pointer) => {
    freed.push(pointer);
    realFree(pointer);
  };
  withNative({ free }, () => {
    for (const style of STYLES) {
      morvel[style]('Hello');
      morvel[style](Buffer.alloc(0));
    }
  });
  assert.equal(freed.length, 2 * STYLES.length);
  assert.ok(freed.every((p) => p !== null && p !== 0n));

  freed.length = 0;
  const decode = () => {
    throw new Error('copy failed');
  };
  withNative({ free, decode }, () => {
    assert.throws(() => morvel.title('a walk'), { message: 'copy failed' });
  });
  assert.equal(freed.length, 1);
});

test('no result is an ENOMEM error', () => {
  const styles = Object.fromEntries(STYLES.map((s) => [s, () => null]));
  withNative({ styles }, () => {
    for (const style of STYLES) {
      assert.throws(() => morvel[style]('text'), { code: 'ENOMEM' });
    }
  });
});

test('many calls on a large text do not grow memory', () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  // Each call's result is a megabyte: one not freed would add that much.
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

// A 64-bit ELF file whose dynamic section names needed and nothing else; no
// loader would accept it.
function fakeElfLibrary(file, needed) {
  const strings = Buffer.concat([Buffer.alloc(1), ...needed.map((n) => Buffer.from(`${n}\0`))]);
  const strtabAt = 64;
  const dynamicAt = Math.ceil((strtabAt + strings.length) / 8) * 8;
  const dynamic = Buffer.alloc(16 * (needed.length + 1));
  let offset = 1;
  needed.forEach((name, i) => {
    dynamic.writeBigInt64LE(1n, 16 * i); // DT_NEEDED
    dynamic.writeBigUInt64LE(BigInt(offset), 16 * i + 8);
    offset += name.length + 1;
  });
  const sectionsAt = dynamicAt + dynamic.length;
  const header = Buffer.alloc(64);
  Buffer.from([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1]).copy(header);
  header.writeUInt16LE(3, 16); // ET_DYN
  header.writeUInt16LE(62, 18); // x86-64
  header.writeBigUInt64LE(BigInt(sectionsAt), 0x28);
  header.writeUInt16LE(64, 0x3a);
  header.writeUInt16LE(3, 0x3c);
  const sections = Buffer.alloc(3 * 64);
  sections.writeUInt32LE(3, 64 + 4); // SHT_STRTAB
  sections.writeBigUInt64LE(BigInt(strtabAt), 64 + 24);
  sections.writeBigUInt64LE(BigInt(strings.length), 64 + 32);
  sections.writeUInt32LE(6, 128 + 4); // SHT_DYNAMIC
  sections.writeBigUInt64LE(BigInt(dynamicAt), 128 + 24);
  sections.writeBigUInt64LE(BigInt(dynamic.length), 128 + 32);
  sections.writeUInt32LE(1, 128 + 40); // its strings: section 1
  const padded = Buffer.concat([strings, Buffer.alloc(dynamicAt - strtabAt - strings.length)]);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat([header, padded, dynamic, sections]));
}

// The search for the library, each case in a fresh process.
test('loader', async (t) => {
  if (!path.isAbsolute(morvel.libraryPath) || !fs.existsSync(morvel.libraryPath)) {
    t.skip('the library was found by the system loader; no file to copy');
    return;
  }
  const fileName = path.basename(morvel.libraryPath);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'morvel-node-'));
  t.after(() => fs.rmSync(tmp, { recursive: true, force: true }));
  const pkg = path.join(tmp, 'node');
  fs.mkdirSync(pkg);
  fs.copyFileSync(path.join(__dirname, '..', 'index.js'), path.join(pkg, 'index.js'));
  // koffi from this package's own node_modules.
  fs.symlinkSync(path.join(__dirname, '..', 'node_modules'), path.join(pkg, 'node_modules'), 'dir');
  const place = (...parts) => {
    const file = path.join(tmp, ...parts, fileName);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(morvel.libraryPath, file);
    return file;
  };
  const run = (env = {}, cwd = tmp) => {
    const clean = Object.fromEntries(Object.entries(process.env).filter(
      ([k]) => !['MORVEL_LIBRARY', 'LD_LIBRARY_PATH', 'DYLD_LIBRARY_PATH'].includes(k)));
    const code = `const m = require(${JSON.stringify(pkg)}); console.log(m.libraryPath); console.log(m.title('a walk in the park'))`;
    return spawnSync(process.execPath, ['-e', code], { cwd, env: { ...clean, ...env }, encoding: 'utf8' });
  };
  const assertLoaded = (result, file) => {
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(result.stdout.trim().split('\n'), [file, 'A Walk in the Park']);
  };
  const assertNotFound = (result, ...lines) => {
    assert.notEqual(result.status, 0);
    assert.match(result.stderr, /MORVEL_LIBRARY_NOT_FOUND/);
    for (const line of lines) assert.ok(result.stderr.includes(line), `${line}\nnot in\n${result.stderr}`);
  };

  await t.test('not found names every place', () => {
    const result = run();
    if (result.status === 0 && result.stdout.startsWith(`${fileName}\n`)) return; // on the loader's path
    assertNotFound(result, path.join(pkg, fileName), path.join(tmp, 'build', '*', fileName),
      path.join(tmp, 'lib', fileName), path.join(tmp, 'lib64', fileName),
      `the system loader: ${fileName}`, "Set MORVEL_LIBRARY to the library's path.");
  });
  await t.test('an install prefix, then a build tree, then beside the package', () => {
    const prefix = place('lib');
    assertLoaded(run(), prefix);
    const bogus = path.join(tmp, 'build', 'broken', fileName);
    fs.mkdirSync(path.dirname(bogus), { recursive: true });
    fs.writeFileSync(bogus, 'not a library');
    const build = place('build', 'default');
    assertLoaded(run(), build);
    const beside = place('node');
    assertLoaded(run(), beside);
  });
  await t.test('a build that needs a sanitizer runtime not in the process is passed over', (t) => {
    if (process.platform !== 'linux') return t.skip('ELF libraries');
    const runtime = 'libclang_rt.asan-x86_64.so';
    const fake = path.join(tmp, 'build', 'asan', fileName);
    fakeElfLibrary(fake, ['libc.so.6', runtime]);
    const env = { LD_PRELOAD: '' };
    assertLoaded(run(env), path.join(pkg, fileName));
    fs.rmSync(path.join(tmp, 'node', fileName));
    fs.rmSync(path.join(tmp, 'build', 'default'), { recursive: true });
    fs.rmSync(path.join(tmp, 'lib'), { recursive: true });
    assertNotFound(run(env), `a build tree: ${fake} (built with AddressSanitizer; its runtime ${runtime} is not loaded`);
  });
  await t.test('MORVEL_LIBRARY comes first and is the only place', () => {
    const elsewhere = place('elsewhere');
    assertLoaded(run({ MORVEL_LIBRARY: elsewhere }), elsewhere);
    // A bare name is taken from the current directory.
    assertLoaded(run({ MORVEL_LIBRARY: fileName }, path.dirname(elsewhere)), elsewhere);
    const missing = path.join(tmp, 'nowhere', fileName);
    const result = run({ MORVEL_LIBRARY: missing });
    assertNotFound(result, `MORVEL_LIBRARY: ${missing} (no such file)`,
      'MORVEL_LIBRARY is set, so no other place was tried.');
    assert.ok(!result.stderr.includes('Set MORVEL_LIBRARY'));
  });
});
