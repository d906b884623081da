'use strict';
// npm test: the package's tests on each of its sides, the addon and the
// WebAssembly module (MORVEL_WASM=1), one node --test run each.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const files = ['morvel.test.js', 'wasm.test.js'].map((file) => path.join(__dirname, file));
let failed = false;
for (const [side, wasm] of [['addon', '0'], ['WebAssembly', '1']]) {
  console.log(`# morvel: the tests on the ${side} side`);
  const run = spawnSync(process.execPath, ['--test', ...files], {
    stdio: 'inherit', env: { ...process.env, MORVEL_WASM: wasm },
  });
  if (run.status !== 0) failed = true;
}
process.exit(failed ? 1 : 0);
