'use strict';
// The package's calls beside String.prototype.toLowerCase and toUpperCase on
// the same text, at 18 B, 256 B, 4 KiB and 64 KiB of ASCII words in mixed case,
// each as a string and as a Buffer, and lower case of a string with an
// accented letter in each sentence; nanoseconds per call, the best of several
// runs, printed as a table that names the CPU. Pin it for figures:
//
//   taskset -c 6 node bench.js        (--quick: a few milliseconds a figure, for CI)
const morvel = require('.');
const { STYLES, texts: textsOf, printTable } = require('./bench-table.js');

const quick = process.argv.includes('--quick');
const SIZES = [[18, '18 B'], [256, '256 B'], [4096, '4 KiB'], [65536, '64 KiB']];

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
  const texts = textsOf(size);
  const buffers = texts.map((text) => Buffer.from(text, 'latin1'));
  const accented = texts.map((text) => text.replace(/the /g, 'th\u00e9 '));
  const inputs = { string: texts, buffer: buffers, accented };
  rows.forEach(([, call, kind], r) => table[r].push(measure(call, inputs[kind])));
}

const at = printTable(morvel.version(), SIZES, rows.map(([label]) => label), table, quick);
const lower = at('s.toLowerCase()', 4096);
console.log(`18 B string, morvel.lower: ${at('morvel.lower(s)', 18).toFixed(1)} ns; ` +
  `4 KiB, against s.toLowerCase(): string ${(at('morvel.lower(s)', 4096) / lower).toFixed(2)}x, ` +
  `Buffer ${(at('morvel.lower(buffer)', 4096) / lower).toFixed(2)}x`);
