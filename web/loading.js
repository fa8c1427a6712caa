// Loading the machine and the program file into the page, every chunk counted as it
// comes (for the progress bar).
import { ArrivingFile } from './program-file.js';

// The sizes of the files the page counts, as the build wrote them into it.
export function expectedSizes() {
  const meta = document.querySelector('meta[name="qor-sizes"]')?.content ?? '';
  return Object.fromEntries(meta.split(' ').filter(Boolean).map((entry) => {
    const at = entry.lastIndexOf('=');
    return [entry.slice(0, at), Number(entry.slice(at + 1))];
  }));
}

// The chunks of a response's body, each counted as it comes.
async function* chunksOf(response, counted) {
  if (!response.body) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    counted(bytes.length);
    yield bytes;
    return;
  }
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    counted(value.length);
    yield value;
  }
}

// The machine's module (qor-machine.js and .wasm), the .wasm compiled as it arrives;
// `arrived()` is called once all of it is there. `page` is what the module calls.
export async function loadMachine({ page, counted, arrived }) {
  const compiled = fetch('qor-machine.wasm').then((response) => {
    if (!response.ok) throw new Error(`qor-machine.wasm: HTTP ${response.status}`);
    const counting = new TransformStream({
      transform(chunk, out) {
        counted(chunk.length);
        out.enqueue(chunk);
      },
      flush: () => arrived(),
    });
    return new Response(response.body.pipeThrough(counting), { headers: { 'Content-Type': 'application/wasm' } });
  });
  const { default: QorMachine } = await import('./qor-machine.js');
  let failed;
  const failure = new Promise((_, reject) => { failed = reject; });
  return Promise.race([failure, QorMachine({
    page,
    instantiateWasm: (imports, receive) => {
      compiled.then((response) => WebAssembly.instantiateStreaming(response, imports))
        .then(({ instance }) => receive(instance), failed);
      return {};
    },
    print: (s) => console.log(s),
    printErr: (s) => console.warn(s),
  })]);
}

// The program file (the `response` to come) into `path` of the module's file system `fs`.
// With its `size` known (above 0), the machine may start once its first `head` bytes are
// there (an ArrivingFile), else once all of it is. Returns `ready`, which resolves when
// the machine may start, and `done`, which resolves once nothing more will come, to the
// ArrivingFile (or null) and what went wrong (or null).
export function loadProgramFile(response, { fs, path, size, head, counted }) {
  let start;
  const ready = new Promise((resolve) => { start = resolve; });
  const done = (async () => {
    let file = null;
    try {
      const answer = await response;
      if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
      const chunks = [];
      if (size > 0) file = new ArrivingFile(fs, path, size);
      for await (const chunk of chunksOf(answer, counted)) {
        if (!file) chunks.push(chunk);
        else file.add(chunk);
        if (file?.loaded >= head) start();
      }
      if (file) file.finish(fs, path, false);
      else fs.writeFile(path, new Uint8Array(await new Blob(chunks).arrayBuffer()));
      return { file, error: null };
    } catch (error) {
      file?.finish(fs, path, true);
      return { file, error };
    }
  })();
  done.then(() => start());
  return { ready, done };
}
