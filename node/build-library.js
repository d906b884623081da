'use strict';
// Run by `npm install` and `npm test` in the source tree: when the module
// would find no library (MORVEL_LIBRARY, beside the package, ../build/*/,
// ../lib), build it with CMake into ../build/node. Without CMake, or outside
// the source tree, it only says so: require('morvel') then names every place
// it looked.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function found() {
  const probe = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(__dirname)})`], { encoding: 'utf8' });
  if (probe.status === 0) return true;
  if (!/MORVEL_LIBRARY_NOT_FOUND/.test(probe.stderr)) {
    // koffi itself missing, for one: nothing a build of the library fixes.
    console.error(probe.stderr);
  }
  return false;
}

function main() {
  if (found()) return 0;
  const source = path.dirname(__dirname);
  if (!fs.existsSync(path.join(source, 'CMakeLists.txt')) || process.env.MORVEL_LIBRARY) {
    console.error('morvel: no library found; set MORVEL_LIBRARY to the path of tavrin-morvel');
    return 0;
  }
  const build = path.join(source, 'build', 'node');
  const ninja = spawnSync('ninja', ['--version']).status === 0;
  const steps = [
    ['-S', source, '-B', build, '-DCMAKE_BUILD_TYPE=Release', '-DBUILD_TESTING=OFF', '-DMORVEL_BUILD_TOOL=OFF']
      .concat(ninja && !fs.existsSync(path.join(build, 'CMakeCache.txt')) ? ['-G', 'Ninja'] : []),
    ['--build', build, '--config', 'Release'],
  ];
  console.error(`morvel: no library found; building it with CMake in ${build}`);
  for (const args of steps) {
    const run = spawnSync('cmake', args, { stdio: ['ignore', 'inherit', 'inherit'] });
    if (run.error || run.status !== 0) {
      console.error(`morvel: cmake ${args.join(' ')} failed${run.error ? `: ${run.error.message}` : ''}`);
      return 0;
    }
  }
  return 0;
}

process.exitCode = main();
