'use strict';
// Builds the addon in the source tree: CMake configures node/CMakeLists.txt
// (the conversion core of ../src and the Node-API headers of the npm package
// node-api-headers) in ../build/node, builds it, and copies morvel.node to
// prebuilds/<platform>-<arch>/, where index.js loads it, and puts the
// project's LICENSE beside package.json, where npm packs it. npm runs it
// before `npm test` and `npm pack` (the scripts `pretest` and `prepack`); no
// install runs it, neither `npm install` in node/ nor that of the tarball.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const build = path.join(__dirname, '..', 'build', 'node');
const target = path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, 'morvel.node');

function cmake(args) {
  console.error(`morvel: cmake ${args.join(' ')}`);
  const run = spawnSync('cmake', args, { stdio: ['ignore', 'inherit', 'inherit'] });
  if (run.error || run.status !== 0) {
    console.error(`morvel: cmake failed${run.error ? `: ${run.error.message}` : ''}`);
    process.exit(1);
  }
}

const configure = ['-S', __dirname, '-B', build, '-DCMAKE_BUILD_TYPE=Release'];
if (!fs.existsSync(path.join(build, 'CMakeCache.txt')) && spawnSync('ninja', ['--version']).status === 0) {
  configure.push('-G', 'Ninja');
}
cmake(configure);
cmake(['--build', build, '--config', 'Release']);
const built = [path.join(build, 'morvel.node'), path.join(build, 'Release', 'morvel.node')].find((f) => fs.existsSync(f));
if (!built) {
  console.error(`morvel: no morvel.node in ${build}`);
  process.exit(1);
}
fs.mkdirSync(path.dirname(target), { recursive: true });
fs.copyFileSync(built, target);
fs.copyFileSync(path.join(__dirname, '..', 'LICENSE'), path.join(__dirname, 'LICENSE'));
console.error(`morvel: ${path.relative(process.cwd(), target) || target}`);
