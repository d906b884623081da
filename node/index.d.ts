/// <reference types="node" />
// morvel: a string gives a string (through UTF-8); a Buffer or any other
// Uint8Array gives a new Buffer. A NUL inside throws a RangeError (code
// 'ERR_INVALID_ARG_VALUE'), another type a TypeError (code
// 'ERR_INVALID_ARG_TYPE'), exhausted memory an Error with code 'ENOMEM'.

/** Lower case: 'Hello, World!' -> 'hello, world!' */
export function lower(text: string): string;
export function lower(text: Uint8Array): Buffer;
/** Upper case: 'Hello, World!' -> 'HELLO, WORLD!' */
export function upper(text: string): string;
export function upper(text: Uint8Array): Buffer;
/** Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!' */
export function inverse(text: string): string;
export function inverse(text: Uint8Array): Buffer;
/** Lower at even byte positions, upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!' */
export function alternating(text: string): string;
export function alternating(text: Uint8Array): Buffer;
/** Sentence case, a capital after '.', '!' or '?': 'WHAT?yes!no' -> 'What?Yes!No' */
export function sentence(text: string): string;
export function sentence(text: Uint8Array): Buffer;
/** Every word capitalized: 'a WALK in the park' -> 'A Walk In The Park' */
export function capitalized(text: string): string;
export function capitalized(text: Uint8Array): Buffer;
/** Title case, minor words lower after the first: 'a WALK in the park' -> 'A Walk in the Park' */
export function title(text: string): string;
export function title(text: Uint8Array): Buffer;
/** The library's version text, '1.0.0'. */
export function version(): string;
/** The addon file that was loaded, morvel.node; the library's core is compiled into it. */
export const libraryPath: string;
