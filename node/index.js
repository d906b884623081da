'use strict';
// morvel for Node.js: change the letter case of text in seven styles, through
// the addon morvel.node, which holds the library's conversion core.
//
//     const morvel = require('morvel');
//     morvel.title('a WALK in the park');        // 'A Walk in the Park'
//     morvel.upper(Buffer.from('caf\u00e9'));     // <Buffer 43 41 46 c3 a9>
//
// A string is converted through UTF-8 and comes back as a string; only the 52
// ASCII letters ever change, so every other character comes back intact (a
// lone surrogate becomes U+FFFD, as in every UTF-8 encoding of Node). A Buffer
// or any other Uint8Array comes back as a new Buffer of the same length. A
// text that holds a NUL throws a RangeError with code 'ERR_INVALID_ARG_VALUE',
// any other type a TypeError with code 'ERR_INVALID_ARG_TYPE'; exhausted
// memory throws an Error with code 'ENOMEM'.
//
// The addon is the one built for this platform, in this package's
// prebuilds/<platform>-<arch>/ (build.js builds it in the source tree).

const path = require('node:path');

const addonPath = path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, 'morvel.node');

let addon;
try {
  addon = require(addonPath);
} catch (error) {
  if (error.code !== 'MODULE_NOT_FOUND') throw error;
  const missing = new Error(`morvel: this package holds no addon for ${process.platform}-${process.arch} ` +
    `(${addonPath}); build it from the source tree with \`npm install\` in node/`);
  missing.code = 'MORVEL_ADDON_NOT_FOUND';
  throw missing;
}

// Lower case: 'Hello, World!' -> 'hello, world!'
exports.lower = addon.lower;
// Upper case: 'Hello, World!' -> 'HELLO, WORLD!'
exports.upper = addon.upper;
// Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!'
exports.inverse = addon.inverse;
// Lower at even byte positions, upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!'
exports.alternating = addon.alternating;
// Sentence case, a capital after '.', '!' or '?': 'WHAT?yes!no' -> 'What?Yes!No'
exports.sentence = addon.sentence;
// Every word capitalized: 'a WALK in the park' -> 'A Walk In The Park'
exports.capitalized = addon.capitalized;
// Title case, minor words lower after the first: 'a WALK in the park' -> 'A Walk in the Park'
exports.title = addon.title;
// The library's version text, '1.0.0'.
exports.version = addon.version;
// The addon file loaded.
exports.libraryPath = addonPath;
