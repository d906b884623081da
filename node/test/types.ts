// Compiled by scripts/check-node.sh with `tsc --strict` in a project that
// has installed the packed tarball and has no @types/node: every function
// with a string, a Uint8Array and a string | Uint8Array.
import * as morvel from 'morvel';

const styles = [morvel.lower, morvel.upper, morvel.inverse, morvel.alternating, morvel.sentence,
  morvel.capitalized, morvel.title];
const either: string | Uint8Array = Math.random() < 0.5 ? 'a WALK' : new Uint8Array([0x61]);
for (const style of styles) {
  const text: string = style('a WALK in the park');
  const bytes: Uint8Array = style(new Uint8Array([0x61, 0x42]));
  const some: string | Uint8Array = style(either);
  console.log(text.length, bytes.length, some.length);
}
const version: string = morvel.version();
const file: string = morvel.libraryPath;
console.log(version, file, morvel.title('a WALK').toUpperCase(), morvel.title(new Uint8Array(1)).byteLength);
// @ts-expect-error: a number is not a text
morvel.lower(42);
