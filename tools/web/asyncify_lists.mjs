// The functions of the web module that can be on the call stack when it waits for the
// browser, for Asyncify's only-list: node tools/web/asyncify_lists.mjs MODULE.wat OUT.txt
// (WHY=FILE also writes, for each function listed, the call that put it there).
//
// MODULE.wat is the module as the linker made it (wasm-dis of a link without Asyncify and
// without optimisation, with the functions' names). Later inlining and merging only move
// calls into callers, which are then listed already, so the list stays a superset of
// what the optimised module needs.
//
// A function is listed when it can reach an import that returns to the browser
// (emscripten's __asyncjs__ functions, emscripten_sleep):
// - by a direct call;
// - through one of emscripten's invoke_ wrappers (exceptions), whose target is a table
//   slot given as a constant, or otherwise any function of the wrapper's type;
// - by an indirect call: any function of the call's type in the table.
// Without the list, Asyncify takes every indirect call for one that can wait, whatever its
// type, and so builds nearly every function of the machine for it.
import { readFileSync, writeFileSync } from 'node:fs';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: asyncify_lists.mjs MODULE.wat OUT.txt');
  process.exit(2);
}
const text = readFileSync(input, 'utf8');

// wasm-dis writes a name's characters outside the identifier set as \XX (UTF-8 bytes).
function readable(name) {
  const bytes = [];
  for (let i = 0; i < name.length; ++i) {
    if (name[i] === '\\' && /^[0-9a-f]{2}$/i.test(name.slice(i + 1, i + 3))) {
      bytes.push(Number.parseInt(name.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      bytes.push(...Buffer.from(name[i], 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

// A signature as "params->results", from a (func (param ...) (result ...)) text.
function signature(decl) {
  const params = [...decl.matchAll(/\(param(?: \$\S+)?((?: [if](?:32|64))+)\)/g)]
    .flatMap((m) => m[1].trim().split(' '));
  const results = [...decl.matchAll(/\(result((?: [if](?:32|64))+)\)/g)]
    .flatMap((m) => m[1].trim().split(' '));
  return `${params.join(',')}->${results.join(',')}`;
}

// emscripten's invoke_X(function, args...) calls the function with X's signature: the
// first letter is the result (v for none), the others the arguments.
const kLetters = { i: 'i32', j: 'i64', f: 'f32', d: 'f64' };
function invokeSignature(field) {
  const letters = field.slice('invoke_'.length);
  const results = letters[0] === 'v' ? [] : [kLetters[letters[0]]];
  const params = [...letters.slice(1)].map((c) => kLetters[c]);
  if (params.includes(undefined) || results.includes(undefined)) {
    throw new Error(`unknown invoke wrapper ${field}`);
  }
  return `${params.join(',')}->${results.join(',')}`;
}

// The operands of the expression whose text starts at `at`, just after its head.
function operands(body, at) {
  const found = [];
  for (let i = at; ;) {
    while (/\s/.test(body[i])) ++i;
    if (body[i] !== '(') return found;
    let depth = 0, j = i;
    for (; ; ++j) {
      if (body[j] === '(') ++depth;
      else if (body[j] === ')' && --depth === 0) break;
    }
    found.push(body.slice(i, j + 1));
    i = j + 1;
  }
}

const types = new Map();  // type name -> signature
for (const m of text.matchAll(/^ \(type \$([^\s)]+) \(func(.*)\)\)$/gm)) types.set(m[1], signature(m[2]));

const imports = new Map();  // name -> field
const sigs = new Map();  // function or import name -> signature
for (const m of text.matchAll(/^ \(import "[^"]*" "([^"]*)" \(func \$([^\s)]+)(.*)$/gm)) {
  imports.set(m[2], m[1]);
  sigs.set(m[2], signature(m[3]));
}

// Each defined function: its calls, its invoke_ targets and the types it calls indirectly.
const functions = new Map();
const heads = [...text.matchAll(/^ \(func \$([^\s)]+)(.*)$/gm)];
for (let k = 0; k < heads.length; ++k) {
  const body = text.slice(heads[k].index, k + 1 < heads.length ? heads[k + 1].index : text.length);
  const fn = { calls: new Set(), invokes: [], indirect: new Set() };
  sigs.set(heads[k][1], signature(heads[k][2]));
  for (const m of body.matchAll(/\(call \$([^\s)]+)/g)) {
    const field = imports.get(m[1]);
    if (!field?.startsWith('invoke_')) {
      fn.calls.add(m[1]);
      continue;
    }
    const target = operands(body, m.index + m[0].length)[0] ?? '';
    const slot = /^\(i32\.const (\d+)\)$/.exec(target);
    fn.invokes.push(slot ? { slot: Number(slot[1]) } : { sig: invokeSignature(field) });
  }
  for (const m of body.matchAll(/\(call_indirect(?: \$\S+)? \(type \$([^\s)]+)\)/g)) {
    fn.indirect.add(types.get(m[1]));
  }
  functions.set(heads[k][1], fn);
}

// The table: slot -> function; functions by signature.
const slots = new Map();
const bySig = new Map();
for (const m of text.matchAll(/^ \(elem (?:\$\S+ )?\(i32\.const (\d+)\)((?: \$[^\s)]+)+)\)$/gm)) {
  m[2].trim().split(' ').forEach((ref, i) => {
    const name = ref.slice(1);
    if (!sigs.has(name)) throw new Error(`unknown function ${name} in the table`);
    slots.set(Number(m[1]) + i, name);
    if (!bySig.has(sigs.get(name))) bySig.set(sigs.get(name), []);
    bySig.get(sigs.get(name)).push(name);
  });
}
if (slots.size === 0) throw new Error('no table found in the module');
for (const [name, fn] of functions) {
  const unknown = fn.invokes.find((inv) => inv.slot !== undefined && !slots.has(inv.slot));
  if (unknown) throw new Error(`${readable(name)} invokes table slot ${unknown.slot}, not in the table`);
}

const waits = [...imports]
  .filter(([, field]) => field.startsWith('__asyncjs__') || field === 'emscripten_sleep')
  .map(([n]) => n);
if (waits.length === 0) throw new Error('no import that waits for the browser');

// Reverse reachability to a fixed point.
const listed = new Set(waits);
const why = new Map();
for (let changed = true; changed;) {
  changed = false;
  for (const [name, fn] of functions) {
    if (listed.has(name)) continue;
    let reason = null;
    const call = [...fn.calls].find((c) => listed.has(c));
    if (call) reason = `calls ${readable(call)}`;
    for (const inv of fn.invokes) {
      if (reason) break;
      const hit = inv.slot !== undefined ? [slots.get(inv.slot)] : bySig.get(inv.sig) ?? [];
      const target = hit.find((t) => listed.has(t));
      if (target) reason = `invokes ${readable(target)}`;
    }
    for (const sig of fn.indirect) {
      if (reason) break;
      const target = (bySig.get(sig) ?? []).find((t) => listed.has(t));
      if (target) reason = `calls ${sig} indirectly, maybe ${readable(target)}`;
    }
    if (reason) {
      why.set(name, reason);
      listed.add(name);
      changed = true;
    }
  }
}

// Functions that only come later: the halves the optimiser may split a listed function
// into, and the wrappers emscripten adds for calls from JavaScript into the table (the
// invoke_ wrappers' way in).
const names = [...listed].filter((n) => functions.has(n)).map(readable).sort();
const later = names.flatMap((n) => [`byn-split-outlined-A$${n}`, `byn-split-inlineable-B$${n}`]);
writeFileSync(output, `${[...names, ...later, 'dynCall_*', 'legalstub$dynCall_*'].join('\n')}\n`);
if (process.env.WHY) {
  writeFileSync(process.env.WHY, [...why].map(([n, w]) => `${readable(n)}  <=  ${w}\n`).join(''));
}
console.log(`asyncify_lists: ${names.length} of ${functions.size} functions can wait for the browser`);
