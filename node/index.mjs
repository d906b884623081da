// `import ... from 'morvel'` in Node: the functions of index.js (the addon,
// or the WebAssembly side where no addon fits) under their names.
import morvel from './index.js';

export const { lower, upper, inverse, alternating, sentence, capitalized, title, version, libraryPath } = morvel;
export default morvel;
