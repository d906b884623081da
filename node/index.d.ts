// morvel: a string gives a string (through UTF-8); a Buffer or any other
// Uint8Array gives a Buffer of its length. A NUL inside throws a RangeError
// (code 'ERR_INVALID_ARG_VALUE'), another type a TypeError (code
// 'ERR_INVALID_ARG_TYPE'), exhausted memory an Error with code 'ENOMEM'.
//
// These types need nothing but TypeScript's own library: a result of bytes is
// typed as Node's Buffer where the project has Node's types (@types/node),
// and as the Uint8Array that a Buffer is where it has not.

/** A Buffer where Node's types are present, else a Uint8Array. */
export type Bytes = typeof globalThis extends { Buffer: { prototype: infer B } } ? B : Uint8Array;

/** A style: a string gives a string, a Uint8Array gives bytes. */
export interface Style {
  (text: string): string;
  (text: Uint8Array): Bytes;
  (text: string | Uint8Array): string | Bytes;
}

/** Lower case: 'Hello, World!' -> 'hello, world!' */
export const lower: Style;
/** Upper case: 'Hello, World!' -> 'HELLO, WORLD!' */
export const upper: Style;
/** Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!' */
export const inverse: Style;
/** Lower at even byte positions, upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!' */
export const alternating: Style;
/** Sentence case, a capital after '.', '!' or '?': 'WHAT?yes!no' -> 'What?Yes!No' */
export const sentence: Style;
/** Every word capitalized: 'a WALK in the park' -> 'A Walk In The Park' */
export const capitalized: Style;
/** Title case, minor words lower after the first: 'a WALK in the park' -> 'A Walk in the Park' */
export const title: Style;
/** The library's version text, '1.0.0'. */
export function version(): string;
/** The file that was loaded: the addon morvel.node, or the WebAssembly module morvel.wasm (a URL in a browser). */
export const libraryPath: string;
