'use strict';
// npm test: the package's tests on each of its sides, the addon and the
// WebAssembly module (MORVEL_WASM=1), one node --test run each.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const file = (name) => path.join(__dirname, name);
let failed = false;
// The module's own tests need no second run.
for (const [side, wasm, files] of [['addon', '0', ['morvel.test.js', 'wasm.test.js']], ['WebAssembly', '1', ['morvel.test.js']]]) {
  console.log(`# morvel: the tests on the ${side} side`);
  const run = spawnSync(process.execPath, ['--test', ...files.map(file)], {
    stdio: 'inherit', env: { ...process.env, MORVEL_WASM: wasm },
  });
  if (run.status !== 0) failed = true;
}
process.exit(failed ? 1 : 0);
