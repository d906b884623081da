// The types of the package's ES module entries, index.mjs in Node and
// browser.mjs elsewhere: the names of index.d.ts, and as the default export
// the object that holds them all (what `require('morvel')` gives).
import * as morvel from './index.js';

export * from './index.js';
declare const functions: typeof morvel;
export default functions;
