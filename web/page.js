// The page: the seven styles of the text in the box as it is typed, a copy
// button for each, and a dropped file converted by worker.js and offered as
// a download. It runs the package's WebAssembly side (wasm.mjs over
// morvel.wasm, which the build puts beside this file); the page's console
// has it as `morvel`.
import { STYLES, bind, everyStyle } from './wasm.mjs';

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

async function load() {
  const response = await fetch(new URL('morvel.wasm', import.meta.url));
  return (await WebAssembly.instantiate(await response.arrayBuffer(), {})).instance.exports;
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

function styleItems() {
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

function showAll(styles, outputs) {
  const text = $('text').value;
  const start = performance.now();
  let results;
  try {
    results = styles(text);
  } catch (error) {
    $('timing').textContent = error.message;  // a NUL in the text
    return;
  }
  const ms = performance.now() - start;
  STYLES.forEach((name, k) => { outputs[name].value = results[k]; });
  $('timing').dataset.ms = ms;
  $('timing').textContent = text === '' ? '' : `seven styles of ${text.length} characters in ${ms.toFixed(2)} ms`;
}

function mib(bytes) {
  return `${(bytes / (1 << 20)).toFixed(1)} MiB`;
}

// The file's name with the style before its extension: notes.txt -> notes.title.txt
function savedName(name, style) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}.${style}${name.slice(dot)}` : `${name}.${style}`;
}

function fileConversion() {
  const worker = new Worker(new URL('worker.js', import.meta.url), { type: 'module' });
  const progress = $('progress');
  const status = $('file-status');
  const save = $('save');
  let file = null;
  let style = null;
  worker.onmessage = ({ data }) => {
    if (data.type === 'progress') {
      progress.value = data.total === 0 ? 1 : data.done / data.total;
      status.textContent = `${mib(data.done)} of ${mib(data.total)}`;
    } else if (data.type === 'done') {
      progress.value = 1;
      save.href = URL.createObjectURL(data.blob);
      save.download = savedName(file.name, style);
      save.textContent = `Save ${save.download} (${mib(data.blob.size)})`;
      save.hidden = false;
      status.dataset.ms = data.ms;
      status.textContent = `${file.name}: ${mib(file.size)} in ${style} case in ${Math.round(data.ms)} ms`;
    } else {
      status.textContent = `${file.name}: ${data.message}`;
    }
  };
  const start = (chosen) => {
    if (!chosen) return;
    file = chosen;
    style = $('file-style').value;
    // The last result is let go before the next is made.
    save.hidden = true;
    if (save.href) URL.revokeObjectURL(save.href);
    save.removeAttribute('href');
    progress.hidden = false;
    progress.value = 0;
    delete status.dataset.ms;
    status.textContent = `${file.name}: reading`;
    worker.postMessage({ file, style });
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
  $('file-input').addEventListener('change', (event) => start(event.target.files[0]));
}

const module = await load();
const morvel = bind(module, (n) => new Uint8Array(n));
window.morvel = morvel;
const styles = everyStyle(module);
const outputs = styleItems();
$('text').addEventListener('input', () => showAll(styles, outputs));
showAll(styles, outputs);
fileConversion();
$('version').textContent = `morvel ${morvel.version()}, on WebAssembly`;
document.body.dataset.ready = 'true';
