// The package in browsers, Deno and other engines without Node's addons: the
// WebAssembly side (wasm.mjs) over prebuilds/morvel.wasm, fetched beside
// this file and instantiated before the module's importer runs. A
// Uint8Array's result is a new Uint8Array.
//
//     import { title } from 'morvel';
//     title('a WALK in the park');   // 'A Walk in the Park'
import { bind } from './wasm.mjs';

const url = new URL('./prebuilds/morvel.wasm', import.meta.url);
const response = await fetch(url);
if (!response.ok) throw new Error(`morvel: ${url} gave ${response.status} ${response.statusText}`);
const { instance } = await WebAssembly.instantiate(await response.arrayBuffer(), {});
const morvel = bind(instance.exports, (n) => new Uint8Array(n));

export const { lower, upper, inverse, alternating, sentence, capitalized, title, version } = morvel;
export const libraryPath = url.href;
export default { ...morvel, libraryPath };
