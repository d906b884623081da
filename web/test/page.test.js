'use strict';
// The page of web/ in Debian's Chromium, headless, driven by playwright-core:
// served on 127.0.0.1 from build/wasm/web (CMake's preset wasm), it must show
// every row of tests/vectors.tsv that a text box can hold in the row's style
// as it is typed, convert every row's bytes alike, convert dropped files (one
// of 100 MiB among them) into the download it offers, and ask nothing of
// any other host; opened from disk (file://, in build/wasm/web and in web/)
// it must work alike, converting its sample at once and a chosen file again
// when its style changes or it is chosen again. The figures it prints (a keystroke's conversion of 100 KiB
// in all seven styles, the 100 MiB file) are reported, not judged.
//
//   node --test test/page.test.js     (scripts/check-web.sh)
// Environment: MORVEL_WEB_DIR (the served directory), CHROMIUM (the browser,
// /usr/bin/chromium), MORVEL_SCREENSHOT (a PNG of the page to write),
// MORVEL_BIG_MIB (the size of the large file, 100).
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');

const root = path.join(__dirname, '..', '..');
const { STYLES, readVectors } = require(path.join(root, 'node', 'test', 'vectors.js'));
const { bind } = require(path.join(root, 'node', 'wasm.cjs'));

const served = process.env.MORVEL_WEB_DIR || path.join(root, 'build', 'wasm', 'web');
const BIG = Number(process.env.MORVEL_BIG_MIB || 100) << 20;

// The oracle: the same core over the plain forms alone, in this process.
const plainFile = path.join(root, 'build', 'wasm', 'morvel-plain.wasm');
const plain = bind(new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(plainFile)), {}).exports,
  Buffer.allocUnsafe);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm' };

function serve() {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/\/$/, '/index.html');
    const file = path.join(served, path.normalize(name));
    if (!file.startsWith(served + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let browser;
let context;
let page;
const hosts = new Set();
const errors = [];

before(async () => {
  assert.ok(fs.existsSync(path.join(served, 'morvel.js')), `no page in ${served}: cmake --build --preset wasm`);
  server = await serve();
  // Chromium's sandbox will not start as root, and stays on for anyone else
  // (playwright turns it off unless told). Playwright adds --headless and a
  // fresh --user-data-dir of its own; nothing is to reach the network.
  const root = process.getuid !== undefined && process.getuid() === 0;
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...(root ? ['--no-sandbox'] : [])];
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args,
    chromiumSandbox: !root });
  context = await browser.newContext({ acceptDownloads: true, viewport: { width: 960, height: 1180 } });
  await open();
});

// Every request a page makes is kept: the hosts asked, and the URLs.
const requested = [];
async function newPage(url) {
  const opened = await context.newPage();
  opened.on('request', (request) => {
    const { protocol, host } = new URL(request.url());
    if (protocol.startsWith('http') || protocol.startsWith('ws')) hosts.add(host);
    requested.push(request.url());
  });
  opened.on('pageerror', (error) => errors.push(error.message));
  await opened.goto(url);
  await opened.waitForSelector('body[data-ready="true"]');
  return opened;
}

async function open() {
  page = await newPage(`http://127.0.0.1:${server.address().port}/`);
}

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

const outputsOf = (from) => from.$$eval('output', (all) => Object.fromEntries(all.map((o) => [o.id.slice(4), o.value])));
const outputs = () => outputsOf(page);


const utf8 = new TextDecoder('utf-8', { fatal: true });
function asText(bytes) {
  try {
    return utf8.decode(bytes);
  } catch {
    return null;
  }
}

test('every row of vectors.tsv, typed as text and as bytes', async () => {
  let typed = 0;
  for (const [style, input, want] of readVectors()) {
    const text = asText(input);
    // A text box keeps no CR (its value turns CR and CRLF into LF): such rows
    // and those that are no UTF-8 go through the page's module as bytes alone.
    if (text !== null && !text.includes('\r')) {
      await page.fill('#text', text);
      assert.equal((await outputs())[style], asText(want), `${style}(${JSON.stringify(text)}) in the page`);
      typed++;
    }
    const got = await page.evaluate(([name, bytes]) => Array.from(window.morvel[name](new Uint8Array(bytes))),
      [style, [...input]]);
    assert.deepEqual(Buffer.from(got), want, `${style} of the bytes ${JSON.stringify(input.toString('latin1'))}`);
  }
  assert.ok(typed > 100, `only ${typed} rows typed`);
});

// Values that are no text, or hold a NUL, each as the source of an
// expression that makes it, for the page and for this process alike.
const ODD_VALUES = [
  "'a\\0'", "'\\u00e9\\0x'", "'\\u{1f600}\\0'", "'\\u65e5\\u672c\\u{1f600}x\\0'", "'tHE eNd. '.repeat(600) + '\\0'",
  "'a\\ud800b'", "'\\udc00'", "new Uint8Array([0x61, 0, 0x62])", "new Uint8Array(0)",
  "new Uint8Array(new ArrayBuffer(64), 60, 2)", "undefined", "null", "7", "1n", "Symbol('s')", "() => 1", "({})", "[]",
  "new Uint16Array(1)", "new DataView(new ArrayBuffer(1))", "Object.create(Uint8Array.prototype)",
  "({ get constructor() { throw new Error('no'); } })",
  "(() => { const a = new Uint8Array(new ArrayBuffer(8)); structuredClone(a.buffer, { transfer: [a.buffer] }); return a; })()",
  "(() => { const b = new ArrayBuffer(16, { maxByteLength: 64 }); const v = new Uint8Array(b, 8, 4); b.resize(4); return v; })()",
];

// What a call gives, in a form that crosses from the page: its result, or
// its error's class, code and message.
function outcomeOf(convert, value) {
  try {
    const result = convert(value);
    return typeof result === 'string' ? { string: result } : { bytes: Array.from(result), type: result.constructor.name };
  } catch (error) {
    return { error: Object.getPrototypeOf(error).constructor.name, code: error.code, message: error.message };
  }
}

test('the page throws what Node throws: the types, the codes, a NUL\'s index in UTF-16 units', async () => {
  const got = await page.evaluate(([sources, names, outcome]) => {
    const outcomeIn = new Function('convert', 'value', `return (${outcome})(convert, value);`);
    return names.map((name) => sources.map((source) => outcomeIn(window.morvel[name], (0, eval)(source))));
  }, [ODD_VALUES, STYLES, outcomeOf.toString()]);
  STYLES.forEach((name, k) => {
    ODD_VALUES.forEach((source, i) => {
      const want = outcomeOf(plain[name], (0, eval)(source));
      // A Uint8Array's result is a Buffer here and a Uint8Array in the page.
      if (want.type === 'Buffer') want.type = 'Uint8Array';
      assert.deepEqual(got[k][i], want, `${name}(${source}) in the page`);
    });
    // A view that its shrunk ArrayBuffer left out of bounds has no text.
    assert.equal(got[k].at(-1).code, 'ERR_INVALID_ARG_TYPE', `${name} of a view out of bounds`);
  });
});

const SAMPLE = 'a WALK in the park. wHAT a day!';

// From disk as a user double-clicks it: the build's page, and the sources',
// which takes the build's morvel.js; served, as before.
test('opened from disk or served, the page shows its sample in all seven styles at once', async () => {
  for (const url of [pathToFileURL(path.join(served, 'index.html')).href,
    pathToFileURL(path.join(root, 'web', 'index.html')).href, `http://127.0.0.1:${server.address().port}/`]) {
    const from = requested.length;
    const opened = await newPage(url);
    assert.equal(await opened.$eval('#text', (text) => text.value), SAMPLE, url);
    const got = await outputsOf(opened);
    for (const style of STYLES) assert.equal(got[style], plain[style](SAMPLE), `${style} at ${url}`);
    assert.equal(await opened.$$eval('#file-style option', (options) => options.length), STYLES.length);
    // Its icon is in the page, so no favicon.ico is asked for.
    assert.match(await opened.$eval('link[rel="icon"]', (link) => link.href), /^data:image\/svg\+xml,/);
    // No module requested, no favicon.ico: files beside the page, data: and blob: URLs.
    const asked = requested.slice(from).map((u) => u.replace(/^http:\/\/[^/]+\//, 'served:'));
    assert.deepEqual(asked.filter((u) => !/^(file|data|blob|served):/.test(u) || /favicon|\.mjs$|\.wasm$/.test(u)), [], url);
    await opened.close();
  }
});

test('a NUL in the text is told in the reader\'s words, and no output keeps the text before', async () => {
  for (const [text, position] of [['a WALK\0 x', 7], ['\u{1f600}\0', 2], ['\0', 1]]) {
    await page.fill('#text', SAMPLE);
    assert.equal((await outputs()).title, 'A Walk in the Park. What a Day!');
    await page.fill('#text', text);
    assert.equal(await page.$eval('#timing', (e) => e.textContent),
      `This text holds a NUL byte at position ${position}, which morvel cannot convert.`);
    assert.ok(await page.$eval('#timing', (e) => e.classList.contains('error')));
    assert.deepEqual(Object.values(await outputs()), STYLES.map(() => ''));
  }
  await page.fill('#text', SAMPLE);
  assert.equal((await outputs()).upper, 'A WALK IN THE PARK. WHAT A DAY!');
  assert.ok(!await page.$eval('#timing', (e) => e.classList.contains('error')));
});

// A file chosen in the page opened from disk (where its worker must start
// too), converted again when its style changes and when it is chosen again;
// its size in bytes.
test('a chosen file again in another style, then the same file again', async () => {
  const disk = await newPage(pathToFileURL(path.join(served, 'index.html')).href);
  const text = 'a WALK in the park. wHAT a day!\n';
  const saved = async (style) => {
    await disk.waitForSelector(`#save:not([hidden])[download="notes.${style}.txt"]`, { timeout: 10000 });
    const [download] = await Promise.all([disk.waitForEvent('download'), disk.click('#save')]);
    const bytes = fs.readFileSync(await download.path());
    await download.delete();
    return bytes.toString();
  };
  const choose = () => disk.setInputFiles('#file-input', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from(text) });
  await disk.selectOption('#file-style', 'upper');
  await choose();
  assert.equal(await saved('upper'), plain.upper(text));
  assert.match(await disk.$eval('#file-status', (e) => e.textContent), /^notes\.txt: 32 B in upper case in \d+ ms$/);
  assert.equal(await disk.$eval('#save', (e) => e.textContent), 'Save notes.upper.txt (32 B)');
  await disk.selectOption('#file-style', 'title');
  assert.equal(await saved('title'), plain.title(text));
  // The input let its file go, so choosing it again is a change, which
  // converts it again.
  assert.equal(await disk.$eval('#file-input', (input) => input.files.length), 0);
  await disk.$eval('#save', (save) => { save.hidden = true; });
  await choose();
  assert.equal(await saved('title'), plain.title(text));
  await disk.close();
});

test('keys typed one by one show all seven styles', async () => {
  await page.fill('#text', '');
  await page.click('#text');
  const text = 'a WALK in the park.\tiT is SO. wHAT? an ode TO joy!\ncaf\u00e9 \u65e5\u672c';
  await page.keyboard.type(text);
  const got = await outputs();
  for (const style of STYLES) assert.equal(got[style], plain[style](text), style);
});

test('the copy button puts the result on the clipboard', async () => {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.fill('#text', 'a WALK in the park');
  await page.click('#copy-title');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'A Walk in the Park');
});

test('a keystroke on a text of 100 KiB', async () => {
  for (const [kind, line] of [['ASCII', 'tHE eNd. a WALK in the park! '], ['one in 30 beyond ASCII', 'tHE eNd. a WALK in th\u00e9 park! ']]) {
    const text = line.repeat(3600).slice(0, 100 * 1024);
    await page.fill('#text', text);
    await page.focus('#text');
    await page.keyboard.press('End');
    const times = [];
    for (const key of 'typing a few more WORDS') {
      await page.keyboard.type(key);
      times.push(Number(await page.$eval('#timing', (e) => e.dataset.ms)));
    }
    times.sort((a, b) => a - b);
    const got = await outputs();
    const typed = `${text}typing a few more WORDS`;
    for (const style of STYLES) assert.ok(got[style] === plain[style](typed), style);
    console.log(`# page: a keystroke on 100 KiB (${kind}), seven styles: median ${times[times.length >> 1].toFixed(2)} ms, ` +
      `slowest ${times[times.length - 1].toFixed(2)} ms`);
  }
});

// A file of `size` bytes made of one paragraph, here and in the page alike:
// words cut across the worker's pieces, and characters beyond ASCII.
const PARAGRAPH = 'tHE eNd. a WALK in th\u00e9 park!\tOf MICE and men?\nan ODE to joy; \u65e5\u672c IT is so.\r\n ';
function fileBytes(size) {
  const unit = Buffer.from(PARAGRAPH);
  return Buffer.alloc(size, unit);
}

async function dropFile(size, style) {
  await page.selectOption('#file-style', style);
  const transfer = await page.evaluateHandle(([paragraph, n]) => {
    const unit = new TextEncoder().encode(paragraph);
    const block = new Uint8Array(unit.length * Math.ceil((1 << 20) / unit.length));
    for (let at = 0; at < block.length; at += unit.length) block.set(unit, at);
    const parts = Array(Math.ceil(n / block.length) + 1).fill(block);
    const data = new DataTransfer();
    data.items.add(new File([new Blob(parts).slice(0, n)], 'dropped.txt', { type: 'text/plain' }));
    return data;
  }, [PARAGRAPH, size]);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: transfer });
  await page.waitForSelector('#save:not([hidden])', { timeout: 50000 });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  assert.equal(download.suggestedFilename(), `dropped.${style}.txt`);
  const failure = await download.failure();
  assert.equal(failure, null, `the download of ${size} bytes in ${style} case failed`);
  const saved = fs.readFileSync(await download.path());
  await download.delete();
  assert.equal(await page.$eval('#progress', (p) => p.value), 1);
  return { saved, ms: Number(await page.$eval('#file-status', (e) => e.dataset.ms)) };
}

test('dropped files in every style, cut in pieces, come back converted', async () => {
  const size = (17 << 20) + 3;  // three pieces and a little
  const input = fileBytes(size);
  for (const style of STYLES) {
    const { saved } = await dropFile(size, style);
    assert.ok(saved.equals(plain[style](input)), `${style}: the saved file differs`);
  }
  const { saved } = await dropFile(0, 'title');
  assert.equal(saved.length, 0);
});

test(`a dropped file of ${BIG >> 20} MiB`, async () => {
  // In a tab of its own: Chromium lets a tab start only so many downloads
  // before it asks whether it may start more, which headless never grants.
  await page.close();
  await open();
  const { saved, ms } = await dropFile(BIG, 'title');
  assert.ok(saved.equals(plain.title(fileBytes(BIG))), 'the saved file differs');
  console.log(`# page: ${BIG >> 20} MiB in title case, from the drop to the download offered: ${Math.round(ms)} ms`);
});

test('a screenshot, and nothing asked of another host', async () => {
  await page.fill('#text', 'a WALK in the park. wHAT a day! iT is SO.');
  if (process.env.MORVEL_SCREENSHOT) await page.screenshot({ path: process.env.MORVEL_SCREENSHOT, fullPage: true });
  assert.deepEqual([...hosts], [`127.0.0.1:${server.address().port}`]);
  assert.ok(!requested.some((url) => url.includes('favicon')), 'a favicon was asked for');
  assert.deepEqual(errors, []);
});
