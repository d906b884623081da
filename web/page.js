// The page: the seven styles of the text in the box as it is typed, a copy
// button for each, and a chosen or dropped file converted in a worker and
// offered as a download. It runs the package's WebAssembly side (wasm.mjs
// over morvel.wasm), which the build writes beside this file as one classic
// script, morvel.js: a browser runs classic scripts from disk (file://) too,
// where it loads no module and fetches no file, so the page works opened
// from disk as well as served. The page's console has it as `morvel`.
'use strict';

// What each style does, in one line.
const DOES = {
  lower: 'every capital letter made small',
  upper: 'every small letter made a capital',
  inverse: 'every letter\u2019s case swapped',
  alternating: 'small at even byte positions, capital at odd ones, counted from the first byte',
  sentence: 'small letters, with a capital for the first letter and the first after each \u201c.\u201d, \u201c!\u201d or \u201c?\u201d',
  capitalized: 'small letters, with a capital starting every word (words end at space, tab, LF and CR)',
  title: 'as capitalized, but after the first word the minor words (a, an, the, and, of, in\u2026) stay small',
};

const $ = (id) => document.getElementById(id);

// A status line's text, marked as an error or not.
function say(element, text, error = false) {
  element.textContent = text;
  element.classList.toggle('error', error);
}

function loadScript(src) {
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = () => resolve(true);
    script.onerror = () => {
      script.remove();
      resolve(false);
    };
    document.head.append(script);
  });
}

// morvel.js, which index.html loads beside it; a page opened in the sources
// (web/) takes the build's.
async function moduleScript() {
  if (typeof morvelWasm === 'function') return true;
  return await loadScript('../build/wasm/web/morvel.js') && typeof morvelWasm === 'function';
}

async function compile() {
  const bytes = Uint8Array.from(atob(morvelModuleBase64), (c) => c.charCodeAt(0));
  return WebAssembly.compile(bytes);
}

// Writes to the clipboard where the page may (a secure context, which
// 127.0.0.1 and localhost are), else through a selection.
async function copy(text) {
  if (navigator.clipboard && window.isSecureContext) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  document.body.append(area);
  area.select();
  document.execCommand('copy');
  area.remove();
}

function styleItems(STYLES) {
  const outputs = {};
  for (const name of STYLES) {
    const item = document.createElement('li');
    item.innerHTML = `<div class="head"><strong></strong><span></span><button type="button">Copy</button></div><output></output>`;
    item.querySelector('strong').textContent = name;
    item.querySelector('span').textContent = DOES[name];
    const output = item.querySelector('output');
    output.id = `out-${name}`;
    const button = item.querySelector('button');
    button.id = `copy-${name}`;
    button.setAttribute('aria-label', `Copy the ${name} text`);
    button.addEventListener('click', async () => {
      try {
        await copy(output.value);
        button.textContent = 'Copied';
      } catch {
        button.textContent = 'Could not copy';
      }
      setTimeout(() => { button.textContent = 'Copy'; }, 1200);
    });
    $('styles').append(item);
    outputs[name] = output;
    $('file-style').append(new Option(name, name, name === 'title', name === 'title'));
  }
  return outputs;
}

// Why a text cannot be shown converted, in the reader's words. A position
// counts characters from 1, as a reader counts them.
function textProblem(text, error) {
  const nul = text.indexOf('\0');
  if (nul >= 0) {
    const position = [...text.slice(0, nul)].length + 1;
    return `This text holds a NUL byte at position ${position}, which morvel cannot convert.`;
  }
  if (error.code === 'ENOMEM') return 'This text is too long to convert in this page: there is not enough memory.';
  return `This text could not be converted (${error.message}).`;
}

function showAll(STYLES, styles, outputs) {
  const text = $('text').value;
  const timing = $('timing');
  const start = performance.now();
  let results;
  try {
    results = styles(text);
  } catch (error) {
    // No output may keep the text before this one.
    for (const name of STYLES) outputs[name].value = '';
    delete timing.dataset.ms;
    say(timing, textProblem(text, error), true);
    return;
  }
  const ms = performance.now() - start;
  STYLES.forEach((name, k) => { outputs[name].value = results[k]; });
  timing.dataset.ms = ms;
  say(timing, text === '' ? '' : `seven styles of ${text.length} characters in ${ms.toFixed(2)} ms`);
}

// A size in the unit that fits it: 20 B, 3.4 KiB, 100.0 MiB.
function size(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  const [scale, unit] = bytes < 1 << 20 ? [1024, 'KiB'] : bytes < 1 << 30 ? [1 << 20, 'MiB'] : [2 ** 30, 'GiB'];
  return `${(bytes / scale).toFixed(1)} ${unit}`;
}

// The file's name with the style before its extension: notes.txt -> notes.title.txt
function savedName(name, style) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}.${style}${name.slice(dot)}` : `${name}.${style}`;
}

// The worker: this function's source, after morvel.js's morvelWasm(), is
// the worker's script, started from a blob: URL (a page opened from disk may
// start no worker from a file), so it uses nothing of the page's. It takes
// the compiled module first, then jobs: a file read in pieces of 8 MiB, each
// converted by the streaming core as soon as it is read (a title's last word
// may wait for the next piece), with the progress posted after each; the
// result is posted as one Blob. A newer job ends the one before it.
function fileWorker() {
  const { pieces } = morvelWasm();
  const PIECE = 8 << 20;
  let module = null;
  let current = 0;
  self.onmessage = async ({ data }) => {
    if (data.module) {
      module = WebAssembly.instantiate(data.module, {}).then((instance) => instance.exports);
      return;
    }
    const { job, file, style } = data;
    current = job;
    const start = performance.now();
    let text = null;
    try {
      text = pieces(await module, style);
      const parts = [];
      // The next piece is read while this one is converted.
      const read = (at) => file.slice(at, at + PIECE).arrayBuffer();
      let next = read(0);
      let at = 0;
      do {
        const piece = new Uint8Array(await next);
        if (job !== current) return;
        next = read(at + PIECE);
        parts.push(text.convert(piece, at + PIECE >= file.size));
        at = Math.min(at + PIECE, file.size);
        self.postMessage({ job, type: 'progress', done: at, total: file.size });
      } while (at < file.size);
      const blob = new Blob(parts, { type: file.type || 'text/plain' });
      self.postMessage({ job, type: 'done', blob, ms: performance.now() - start });
    } catch (error) {
      self.postMessage({ job, type: 'error', memory: error.code === 'ENOMEM', message: error.message });
    } finally {
      if (text) text.release();
    }
  };
}

function fileConversion(wasmModule) {
  const source = `'use strict';\n${morvelWasm.toString()}\n(${fileWorker.toString()})();\n`;
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  worker.postMessage({ module: wasmModule });
  const progress = $('progress');
  const status = $('file-status');
  const save = $('save');
  let file = null;
  let style = null;
  let job = 0;
  worker.onmessage = ({ data }) => {
    if (data.job !== job) return;  // a job that a newer one replaced
    if (data.type === 'progress') {
      progress.value = data.total === 0 ? 1 : data.done / data.total;
      say(status, `${size(data.done)} of ${size(data.total)}`);
    } else if (data.type === 'done') {
      progress.value = 1;
      save.href = URL.createObjectURL(data.blob);
      save.download = savedName(file.name, style);
      save.textContent = `Save ${save.download} (${size(data.blob.size)})`;
      save.hidden = false;
      status.dataset.ms = data.ms;
      say(status, `${file.name}: ${size(file.size)} in ${style} case in ${Math.round(data.ms)} ms`);
    } else {
      progress.hidden = true;
      say(status, data.memory
        ? `${file.name} is too large to convert in this page: there is not enough memory.`
        : `${file.name} could not be read (${data.message}).`, true);
    }
  };
  const start = (chosen) => {
    if (!chosen) return;
    file = chosen;
    style = $('file-style').value;
    job += 1;
    // The last result is let go before the next is made.
    save.hidden = true;
    if (save.href) URL.revokeObjectURL(save.href);
    save.removeAttribute('href');
    progress.hidden = false;
    progress.value = 0;
    delete status.dataset.ms;
    say(status, `${file.name}: reading`);
    worker.postMessage({ job, file, style });
  };
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    start(event.dataTransfer.files[0]);
  });
  // The input is emptied once its file is taken, so that choosing the same
  // file again is a change too.
  $('file-input').addEventListener('change', (event) => {
    start(event.target.files[0]);
    event.target.value = '';
  });
  // Another style converts the file again.
  $('file-style').addEventListener('change', () => start(file));
}

async function main() {
  if (!await moduleScript()) {
    say($('timing'), 'The page\u2019s module is not built: run \u201ccmake --preset wasm && cmake --build --preset wasm\u201d, ' +
      'then open build/wasm/web/index.html.', true);
    return;
  }
  let wasmModule;
  let module;
  try {
    wasmModule = await compile();
    module = (await WebAssembly.instantiate(wasmModule, {})).exports;
  } catch (error) {
    say($('timing'), `This browser cannot run the page\u2019s WebAssembly module (${error.message}).`, true);
    return;
  }
  const { STYLES, bind, everyStyle } = morvelWasm();
  const morvel = bind(module, (n) => new Uint8Array(n));
  window.morvel = morvel;
  const styles = everyStyle(module);
  const outputs = styleItems(STYLES);
  $('text').addEventListener('input', () => showAll(STYLES, styles, outputs));
  showAll(STYLES, styles, outputs);
  fileConversion(wasmModule);
  $('version').textContent = `morvel ${morvel.version()}, on WebAssembly`;
  document.body.dataset.ready = 'true';
}

main();
