'use strict';
// The package's calls beside String.prototype.toLowerCase and toUpperCase on
// the same text, at 18 B, 256 B, 4 KiB and 64 KiB of ASCII words in mixed case,
// each as a string and as a Buffer, and lower case of a string with an
// accented letter in each sentence; nanoseconds per call, the best of several
// runs, printed as a table that names the CPU. Pin it for figures:
//
//   taskset -c 6 node bench.js        (--quick: a few milliseconds a figure, for CI)
const fs = require('node:fs');
const os = require('node:os');
const morvel = require('.');

const quick = process.argv.includes('--quick');
const SIZES = [[18, '18 B'], [256, '256 B'], [4096, '4 KiB'], [65536, '64 KiB']];
const STYLES = ['lower', 'upper', 'inverse', 'alternating', 'sentence', 'capitalized', 'title'];
const WORDS = 'a WALK in the Park. THE end of the ROAD? yes! Hello, World ';

// Each call in a loop of its own, so that every call site sees one function;
// the loop walks eight texts of the same size, so that no call can be hoisted.
function loop(call) {
  return new Function('xs', 'm', 'n', `let sink = 0; for (let i = 0; i < n; i++) { const x = xs[i & 7]; sink += ${call}.length; } return sink;`);
}

// Nanoseconds per call: the best of `runs` runs of about `budget` ms each.
function measure(call, x) {
  const run = loop(call);
  const budget = quick ? 2 : 40;
  const runs = quick ? 2 : 7;
  let n = 1;
  for (;;) {
    const start = process.hrtime.bigint();
    run(x, morvel, n);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (ms >= budget / 4) {
      n = Math.max(1, Math.round((n * budget) / ms));
      break;
    }
    n *= 4;
  }
  let best = Infinity;
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    run(x, morvel, n);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / n);
  }
  return best;
}

const rows = [['s.toLowerCase()', 'x.toLowerCase()', 'string'], ['s.toUpperCase()', 'x.toUpperCase()', 'string']];
for (const style of STYLES) rows.push([`morvel.${style}(s)`, `m.${style}(x)`, 'string']);
for (const style of STYLES) rows.push([`morvel.${style}(buffer)`, `m.${style}(x)`, 'buffer']);
// The same words with an "\u00e9" in each sentence: a string beyond ASCII.
rows.push(['s.toLowerCase(), with \u00e9', 'x.toLowerCase()', 'accented'], ['morvel.lower(s), with \u00e9', 'm.lower(x)', 'accented']);

const table = rows.map(() => []);
for (const [size] of SIZES) {
  // Flat one-byte strings, as text read from a file or the network is.
  const texts = Array.from({ length: 8 }, (_, k) => {
    const words = WORDS.slice(k) + WORDS.slice(0, k);
    return Buffer.from(words.repeat(Math.ceil(size / words.length)).slice(0, size)).toString('latin1');
  });
  const buffers = texts.map((text) => Buffer.from(text, 'latin1'));
  const accented = texts.map((text) => text.replace(/the /g, 'th\u00e9 '));
  const inputs = { string: texts, buffer: buffers, accented };
  rows.forEach(([, call, kind], r) => table[r].push(measure(call, inputs[kind])));
}

const affinity = (() => {
  try {
    return /Cpus_allowed_list:\s*(\S+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1];
  } catch {
    return 'unknown';
  }
})();
console.log(`morvel ${morvel.version()}, node ${process.version}, ${os.cpus()[0].model}, CPUs allowed: ${affinity}` +
  `${quick ? ' (--quick: figures not meant to be read)' : ''}`);
console.log('');
const header = ['ns per call', ...SIZES.map(([, label]) => label)];
const lines = rows.map(([label], r) => [label, ...table[r].map((ns) => ns.toFixed(ns < 100 ? 1 : 0))]);
const widths = header.map((h, c) => Math.max(h.length, ...lines.map((l) => l[c].length)));
const format = (cells) => `| ${cells.map((cell, c) => (c ? cell.padStart(widths[c]) : cell.padEnd(widths[c]))).join(' | ')} |`;
console.log(format(header));
console.log(`|${widths.map((w, c) => (c ? `${'-'.repeat(w + 1)}:` : '-'.repeat(w + 2))).join('|')}|`);
for (const line of lines) console.log(format(line));
console.log('');
const at = (label, size) => table[rows.findIndex(([l]) => l === label)][SIZES.findIndex(([s]) => s === size)];
const lower = at('s.toLowerCase()', 4096);
console.log(`18 B string, morvel.lower: ${at('morvel.lower(s)', 18).toFixed(1)} ns; ` +
  `4 KiB, against s.toLowerCase(): string ${(at('morvel.lower(s)', 4096) / lower).toFixed(2)}x, ` +
  `Buffer ${(at('morvel.lower(buffer)', 4096) / lower).toFixed(2)}x`);
