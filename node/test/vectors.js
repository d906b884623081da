'use strict';
// The rows of tests/vectors.tsv as [style, input, result], the texts as
// Buffers, and the styles, for the package's tests and the page's (web/test).
const fs = require('node:fs');
const path = require('node:path');

// The styles as the core's headers state them (tests/lists.json, which
// tests/lists.cpp writes).
const STYLES = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'tests', 'lists.json'), 'utf8'))
  .styles.map((style) => style.name);

function readVectors(file = path.join(__dirname, '..', '..', 'tests', 'vectors.tsv')) {
  const named = { t: '\t', n: '\n', r: '\r', v: '\v', f: '\f', '\\': '\\' };
  const unescape = (field) => Buffer.from(field.replace(/\\(x[0-9A-Fa-f]{2}|[\s\S]?)/g, (match, code) => {
    if (code.length === 3) return String.fromCharCode(parseInt(code.slice(1), 16));
    if (code in named) return named[code];
    throw new Error(`${file}: no escape ${match} in ${field}`);
  }), 'latin1');
  const rows = [];
  fs.readFileSync(file, 'latin1').split(/\r?\n/).forEach((line, k) => {
    if (line === '' || line.startsWith('#')) return;
    const fields = line.split('\t');
    if (fields.length !== 3 || !STYLES.includes(fields[0])) {
      throw new Error(`${file}:${k + 1}: not a style, an input and a result`);
    }
    rows.push([fields[0], unescape(fields[1]), unescape(fields[2])]);
  });
  return rows;
}

module.exports = { STYLES, readVectors };
