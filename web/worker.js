// The page's file conversion, off the page's thread: a file read in pieces
// of 8 MiB, each converted by the streaming core as soon as it is read (a
// title's last word may wait for the next piece), with the progress posted
// after each; the result is posted as one Blob, never shown.
import { pieces } from './wasm.mjs';

const PIECE = 8 << 20;

const module = (async () => {
  const response = await fetch(new URL('morvel.wasm', import.meta.url));
  return (await WebAssembly.instantiate(await response.arrayBuffer(), {})).instance.exports;
})();

self.onmessage = async ({ data: { file, style } }) => {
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
      next = read(at + PIECE);
      parts.push(text.convert(piece, at + PIECE >= file.size));
      at = Math.min(at + PIECE, file.size);
      self.postMessage({ type: 'progress', done: at, total: file.size });
    } while (at < file.size);
    const blob = new Blob(parts, { type: file.type || 'text/plain' });
    self.postMessage({ type: 'done', blob, ms: performance.now() - start });
  } catch (error) {
    self.postMessage({ type: 'error', message: error.message });
  } finally {
    if (text) text.release();
  }
};
