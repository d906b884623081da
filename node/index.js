'use strict';
// morvel for Node.js: change the letter case of text in seven styles, through
// the tavrin-morvel library loaded with koffi.
//
//     const morvel = require('morvel');
//     morvel.title('a WALK in the park');        // 'A Walk in the Park'
//     morvel.upper(Buffer.from('caf\u00e9'));     // <Buffer 43 41 46 c3 a9>
//
// A string is converted through UTF-8 and comes back as a string; only the 52
// ASCII letters ever change, so every other character comes back intact (a
// lone surrogate becomes U+FFFD, as in every UTF-8 encoding of Node). A Buffer
// or any other Uint8Array comes back as a new Buffer of the same length. A
// text that holds a NUL throws a RangeError (the library would see only the
// part before it), any other type a TypeError; exhausted memory throws an
// Error with code 'ENOMEM'.
//
// The library is loaded when this module is first required, from the first of
// these places that has it (PKG is this package's directory):
//   1. the file named by the environment variable MORVEL_LIBRARY, when it is
//      set (then nowhere else); a bare file name is taken from the current
//      directory when it is there, else left to the system loader's search;
//   2. PKG itself (beside this file);
//   3. a build tree: PKG/../build/*/, in name order;
//   4. an install prefix: PKG/../lib, PKG/../lib64 and, on Windows, PKG/../bin,
//      then the lib directory of Node's own prefix;
//   5. the system loader, by file name (LD_LIBRARY_PATH, the loader cache, PATH).
// A candidate that fails to load is passed over, and so is one built with a
// sanitizer whose runtime is not in this process (loading it would end the
// process). When none loads, require() throws an Error with code
// 'MORVEL_LIBRARY_NOT_FOUND' whose message names every place tried.

const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');

const FILE_NAME = process.platform === 'win32' || process.platform === 'cygwin'
  ? 'tavrin-morvel.dll'
  : process.platform === 'darwin' ? 'tavrin-morvel.dylib' : 'tavrin-morvel.so';

const STYLES = ['lower', 'upper', 'inverse', 'alternating', 'sentence', 'capitalized', 'title'];

function isFile(file) {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function places() {
  const parent = path.dirname(__dirname);
  const list = [['beside the package', path.join(__dirname, FILE_NAME)]];
  const buildDir = path.join(parent, 'build');
  let builds = [];
  try {
    builds = fs.readdirSync(buildDir).sort().map((d) => path.join(buildDir, d, FILE_NAME)).filter(isFile);
  } catch {
    // no build directory
  }
  if (builds.length === 0) list.push(['a build tree (nothing matched)', path.join(buildDir, '*', FILE_NAME)]);
  for (const file of builds) list.push(['a build tree', file]);
  for (const sub of ['lib', 'lib64'].concat(process.platform === 'win32' ? ['bin'] : [])) {
    list.push(['an install prefix', path.join(parent, sub, FILE_NAME)]);
  }
  list.push(['the Node.js prefix', path.join(path.dirname(path.dirname(process.execPath)), 'lib', FILE_NAME)]);
  list.push(['the system loader', FILE_NAME]);
  return list;
}

// The DT_NEEDED names of an ELF library, from its section headers; [] for any
// file that is not ELF or cannot be read so (the loader then has the last word).
function elfNeeded(file) {
  try {
    const data = fs.readFileSync(file);
    if (data.readUInt32BE(0) !== 0x7f454c46) return [];
    const wide = data[4] === 2;
    const little = data[5] === 1;
    const u16 = (at) => (little ? data.readUInt16LE(at) : data.readUInt16BE(at));
    const u32 = (at) => (little ? data.readUInt32LE(at) : data.readUInt32BE(at));
    const word = (at) => (wide ? Number(little ? data.readBigUInt64LE(at) : data.readBigUInt64BE(at)) : u32(at));
    const shoff = word(wide ? 0x28 : 0x20);
    const shentsize = u16(wide ? 0x3a : 0x2e);
    const shnum = u16(wide ? 0x3c : 0x30);
    const section = (i) => {
      const at = shoff + i * shentsize;
      return wide
        ? { type: u32(at + 4), offset: word(at + 24), size: word(at + 32), link: u32(at + 40) }
        : { type: u32(at + 4), offset: u32(at + 16), size: u32(at + 20), link: u32(at + 24) };
    };
    const names = [];
    for (let i = 0; i < shnum; i++) {
      const dyn = section(i);
      if (dyn.type !== 6) continue; // SHT_DYNAMIC
      const strings = section(dyn.link).offset;
      const size = wide ? 16 : 8;
      for (let at = dyn.offset; at + size <= dyn.offset + dyn.size; at += size) {
        const tag = word(at);
        if (tag === 0) break; // DT_NULL
        if (tag === 1) { // DT_NEEDED
          const start = strings + word(at + size / 2);
          names.push(data.toString('utf8', start, data.indexOf(0, start)));
        }
      }
    }
    return names;
  } catch {
    return [];
  }
}

const SANITIZER_NEEDED = /^lib(?:clang_rt\.)?(hwasan|asan|tsan|msan)\b/;
const SANITIZERS = {
  asan: 'AddressSanitizer', hwasan: 'HWAddressSanitizer', tsan: 'ThreadSanitizer', msan: 'MemorySanitizer',
};

// Why the library at file must not be loaded into this process, or null. A
// sanitizer's runtime must be in the process from its start (LD_PRELOAD).
function missingSanitizer(file) {
  if (process.platform !== 'linux') return null;
  for (const name of elfNeeded(file)) {
    const match = SANITIZER_NEEDED.exec(name);
    if (!match) continue;
    let maps = '';
    try {
      maps = fs.readFileSync('/proc/self/maps', 'utf8');
    } catch {
      // without /proc nothing shows the runtime loaded
    }
    const loaded = new RegExp(`/lib(?:clang_rt\\.)?${match[1]}[-.]`).test(maps);
    if (!loaded) {
      return `built with ${SANITIZERS[match[1]]}; its runtime ${name} is not loaded in this process, ` +
        'and loading it now would end the process (preload it with LD_PRELOAD)';
    }
  }
  return null;
}

function load() {
  const env = process.env.MORVEL_LIBRARY;
  let list;
  if (env) {
    list = [['MORVEL_LIBRARY', isFile(env) ? path.resolve(env) : env]];
  } else {
    list = places();
  }
  const tried = [];
  for (const [what, where] of list) {
    const byName = path.basename(where) === where;
    // Paths are loaded only when the file is there, so that a missing file
    // is not handed on to the system loader's own search.
    if (!byName) {
      if (!isFile(where)) {
        tried.push(`  ${what}: ${where} (no such file)`);
        continue;
      }
      const reason = missingSanitizer(where);
      if (reason) {
        tried.push(`  ${what}: ${where} (${reason})`);
        continue;
      }
    }
    try {
      return { lib: koffi.load(where), libraryPath: where };
    } catch (error) {
      tried.push(`  ${what}: ${where} (${error.message})`);
    }
  }
  const advice = env ? 'MORVEL_LIBRARY is set, so no other place was tried.'
    : "Set MORVEL_LIBRARY to the library's path.";
  const error = new Error(`morvel: cannot load the library ${FILE_NAME}; tried:\n${tried.join('\n')}\n${advice}`);
  error.code = 'MORVEL_LIBRARY_NOT_FOUND';
  throw error;
}

const { lib, libraryPath } = load();

// Results are declared as plain pointers, never as strings: koffi would copy
// a string result and drop the pointer, so the block could never be freed.
// Inputs are declared as bytes, so that they are passed as the caller's
// NUL-terminated copy, not re-encoded.
const native = {
  styles: {},
  free: lib.func('void morvel_free(void *result)'),
  version: lib.func('const char *morvel_version(void)'),
  // Copies n bytes of a result out of the library's block.
  decode: (pointer, n) => koffi.decode(pointer, 'uint8_t', n),
};
for (const name of STYLES) {
  native.styles[name] = lib.func(`void *morvel_${name}(const uint8_t *text)`);
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'object') return `an instance of ${value.constructor ? value.constructor.name : 'Object'}`;
  return `type ${typeof value}`;
}

function convert(name, text) {
  let bytes;
  let nul;
  if (typeof text === 'string') {
    nul = text.indexOf('\0');
    bytes = Buffer.from(text, 'utf8');
  } else if (text instanceof Uint8Array) {
    nul = text.indexOf(0);
    bytes = text;
  } else {
    const error = new TypeError(
      `morvel.${name}: the text must be a string, Buffer or Uint8Array; received ${describe(text)}`);
    error.code = 'ERR_INVALID_ARG_TYPE';
    throw error;
  }
  if (nul !== -1) {
    const error = new RangeError(`morvel.${name}: the text holds a NUL at index ${nul}`);
    error.code = 'ERR_INVALID_ARG_VALUE';
    throw error;
  }
  const terminated = Buffer.allocUnsafe(bytes.length + 1);
  terminated.set(bytes);
  terminated[bytes.length] = 0;
  const result = native.styles[name](terminated);
  if (result === null || result === 0n) {
    const error = new Error(`morvel.${name}: the library could not allocate the result`);
    error.code = 'ENOMEM';
    throw error;
  }
  let out;
  try {
    // A result has exactly as many bytes as its input.
    const copy = native.decode(result, bytes.length);
    out = Buffer.from(copy.buffer, copy.byteOffset, copy.length);
  } finally {
    native.free(result);
  }
  return typeof text === 'string' ? out.toString('utf8') : out;
}

// Lower case: 'Hello, World!' -> 'hello, world!'
exports.lower = function lower(text) {
  return convert('lower', text);
};
// Upper case: 'Hello, World!' -> 'HELLO, WORLD!'
exports.upper = function upper(text) {
  return convert('upper', text);
};
// Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!'
exports.inverse = function inverse(text) {
  return convert('inverse', text);
};
// Lower at even byte positions, upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!'
exports.alternating = function alternating(text) {
  return convert('alternating', text);
};
// Sentence case, a capital after '.', '!' or '?': 'WHAT?yes!no' -> 'What?Yes!No'
exports.sentence = function sentence(text) {
  return convert('sentence', text);
};
// Every word capitalized: 'a WALK in the park' -> 'A Walk In The Park'
exports.capitalized = function capitalized(text) {
  return convert('capitalized', text);
};
// Title case, minor words lower after the first: 'a WALK in the park' -> 'A Walk in the Park'
exports.title = function title(text) {
  return convert('title', text);
};
// The library's version text, '1.0.0' (static in the library; never freed).
exports.version = function version() {
  return native.version();
};
exports.libraryPath = libraryPath;
// For the tests: the bound exports, replaceable to watch what is freed.
Object.defineProperty(exports, '_native', { value: native, enumerable: false });
