// Compiled by scripts/check-node.sh with `tsc --strict`, as Node and as a
// bundler resolve an import, beside types.ts: the ES module entries' default
// export and their names (index.d.mts).
import morvel, { title, type Bytes } from 'morvel';

const text: string = morvel.title('a WALK in the park');
const bytes: Bytes = morvel.upper(new Uint8Array([0x61]));
const named: string = title('a WALK');
const same: typeof title = morvel.title;
console.log(text, bytes.byteLength, named, same === title, morvel.version(), morvel.libraryPath);
// @ts-expect-error: the default export has the package's names and no other
morvel.shout('a');
