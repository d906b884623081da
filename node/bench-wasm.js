'use strict';
// The WebAssembly side in Node beside the addon and beside the engine's own
// String.prototype.toLowerCase and toUpperCase, at 18 B, 4 KiB and 1 MiB of
// ASCII words in mixed case, as strings and as Uint8Arrays, and the module's
// conversion alone (morvel_convert over its own memory, no crossing);
// nanoseconds per call in CPU time, the best of many short runs, as a table
// that names the CPU, then the ratios the package is held to. Pin it for
// figures:
//
//   taskset -c 6 node bench-wasm.js     (--quick: a few milliseconds a figure, for CI)
const fs = require('node:fs');
const path = require('node:path');
const { STYLES, texts, printTable } = require('./bench-table.js');

const quick = process.argv.includes('--quick');
const { addon, wasm } = require('./sides.js');
if (!addon.libraryPath.endsWith('.node')) throw new Error('bench-wasm: no addon here (node build.js)');

const SIZES = [[18, '18 B'], [4096, '4 KiB'], [1 << 20, '1 MiB']];

// Nanoseconds per call of fn over eight texts of one size (so that no call
// can be hoisted): the process's CPU time, not the clock's, since on a busy
// machine other programs take turns on the same CPU; the best of many short
// runs.
function measure(fn, xs) {
  const budget = quick ? 1 : 4;
  const run = (n) => {
    let sink = 0;
    const start = process.cpuUsage();
    for (let i = 0; i < n; i++) sink += fn(xs[i & 7]).length;
    const used = process.cpuUsage(start);
    return [(used.user + used.system) * 1000, sink];
  };
  let n = 1;
  while (run(n)[0] < budget * 2.5e5) n *= 4;
  n = Math.max(1, Math.round((n * budget * 1e6) / run(n)[0]));
  let best = Infinity;
  for (let r = 0; r < (quick ? 2 : 41); r++) best = Math.min(best, run(n)[0] / n);
  return best;
}

// Each row's function made apart, so that every call site sees one function.
const rows = [
  ['s.toLowerCase()', 'string', () => (x) => x.toLowerCase()],
  ['s.toUpperCase()', 'string', () => (x) => x.toUpperCase()],
];
for (const style of STYLES) {
  for (const [kind, label] of [['string', 's'], ['bytes', 'Uint8Array']]) {
    rows.push([`addon ${style}(${label})`, kind, () => { const f = addon[style]; return (x) => f(x); }]);
    rows.push([`wasm ${style}(${label})`, kind, () => { const f = wasm[style]; return (x) => f(x); }]);
  }
}

// The module alone: an instance of its own, each text of a size already in
// its memory, converted into the memory after it.
const core = new WebAssembly.Instance(
  new WebAssembly.Module(fs.readFileSync(path.join(__dirname, 'prebuilds', 'morvel.wasm'))), {}).exports;
STYLES.forEach((style, k) => {
  rows.push([`module ${style}(memory)`, 'memory', () => (x) => {
    core.morvel_convert(k, x.at, x.at + x.length, x.length);
    return x;
  }]);
});

// Texts of each size, as strings, as Uint8Arrays and in the module's memory.
const inputs = SIZES.map(([size]) => {
  const strings = texts(size);
  const memory = strings.map((s) => {
    const at = core.morvel_alloc(2 * size);
    new Uint8Array(core.memory.buffer).set(Buffer.from(s, 'latin1'), at);
    return { at, length: size };
  });
  return { string: strings, bytes: strings.map((s) => new Uint8Array(Buffer.from(s, 'latin1'))), memory };
});

// The engine compiles WebAssembly at once with a quick compiler and again,
// optimised, once a function has run for a while: every function of the
// module is run long enough here that no figure below times the first code.
for (const [k, [size]] of SIZES.entries()) {
  for (const style of STYLES) {
    for (const kind of ['string', 'bytes']) {
      for (let i = 0; i < Math.max(20, (1 << 22) / size); i++) wasm[style](inputs[k][kind][i & 7]);
    }
    const x = inputs[k].memory[0];
    for (let i = 0; i < Math.max(20, (1 << 22) / size); i++) core.morvel_convert(STYLES.indexOf(style), x.at, x.at + size, size);
  }
}

const table = rows.map(() => []);
for (const [k] of SIZES.entries()) {
  rows.forEach(([, kind, make], r) => table[r].push(measure(make(), inputs[k][kind])));
}

const at = printTable(wasm.version(), SIZES, rows.map(([label]) => label), table, quick);

// The ratios at 4 KiB and the slowest call at 18 B.
const lower = at('s.toLowerCase()', 4096);
const worst = (labels, of) => Math.max(...labels.map(of));
const perByte = STYLES.slice(0, 4);
console.log(`4 KiB string, wasm against s.toLowerCase(): per-byte styles up to ` +
  `${worst(perByte, (s) => at(`wasm ${s}(s)`, 4096) / lower).toFixed(2)}x, ` +
  `sentence ${(at('wasm sentence(s)', 4096) / lower).toFixed(2)}x, ` +
  `capitalized ${(at('wasm capitalized(s)', 4096) / lower).toFixed(2)}x, title ${(at('wasm title(s)', 4096) / lower).toFixed(2)}x`);
console.log(`4 KiB Uint8Array, wasm against the addon: ` +
  `${STYLES.map((s) => `${s} ${(at(`wasm ${s}(Uint8Array)`, 4096) / at(`addon ${s}(Uint8Array)`, 4096)).toFixed(2)}x`).join(', ')}`);
console.log(`18 B, wasm: strings up to ${worst(STYLES, (s) => at(`wasm ${s}(s)`, 18)).toFixed(0)} ns, ` +
  `Uint8Arrays up to ${worst(STYLES, (s) => at(`wasm ${s}(Uint8Array)`, 18)).toFixed(0)} ns`);
console.log(`4 KiB in the module alone: ${STYLES.map((s) => `${s} ${at(`module ${s}(memory)`, 4096).toFixed(0)}`).join(', ')} ns`);
