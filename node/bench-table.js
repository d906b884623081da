'use strict';
// What the package's two benchmarks (bench.js, bench-wasm.js) share: the
// texts they time and the table they print, which names the CPU.
const fs = require('node:fs');
const os = require('node:os');

const { STYLES } = require('./test/vectors.js');
const WORDS = 'a WALK in the Park. THE end of the ROAD? yes! Hello, World ';

// Eight texts of `size` bytes of ASCII words in mixed case, each from another
// place in the words, as flat one-byte strings, as text read from a file or
// the network is.
function texts(size) {
  return Array.from({ length: 8 }, (_, k) => {
    const words = WORDS.slice(k) + WORDS.slice(0, k);
    return Buffer.from(words.repeat(Math.ceil(size / words.length)).slice(0, size)).toString('latin1');
  });
}

// Prints the machine and the table of nanoseconds per call, table[r][c] for
// the row labels[r] and the size sizes[c] ([bytes, label]), and returns
// at(label, bytes), the figure of one cell.
function printTable(version, sizes, labels, table, quick) {
  let affinity = 'unknown';
  try {
    affinity = /Cpus_allowed_list:\s*(\S+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1];
  } catch {}
  console.log(`morvel ${version}, node ${process.version}, ${os.cpus()[0].model}, CPUs allowed: ${affinity}` +
    `${quick ? ' (--quick: figures not meant to be read)' : ''}`);
  console.log('');
  const header = ['ns per call', ...sizes.map(([, label]) => label)];
  const lines = labels.map((label, r) => [label, ...table[r].map((ns) => ns.toFixed(ns < 100 ? 1 : 0))]);
  const widths = header.map((h, c) => Math.max(h.length, ...lines.map((l) => l[c].length)));
  const format = (cells) => `| ${cells.map((cell, c) => (c ? cell.padStart(widths[c]) : cell.padEnd(widths[c]))).join(' | ')} |`;
  console.log(format(header));
  console.log(`|${widths.map((w, c) => (c ? `${'-'.repeat(w + 1)}:` : '-'.repeat(w + 2))).join('|')}|`);
  for (const line of lines) console.log(format(line));
  console.log('');
  return (label, bytes) => table[labels.indexOf(label)][sizes.findIndex(([s]) => s === bytes)];
}

module.exports = { STYLES, WORDS, texts, printTable };
