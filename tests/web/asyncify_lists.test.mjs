// tools/web/asyncify_lists.mjs on a small module in wasm-dis's text: which functions it
// lists as able to wait for the browser, and which it leaves to run uninstrumented.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { kRoot } from '../../tools/web/harness.mjs';

const kModule = String.raw`(module
 (type $none_=>_none (func))
 (type $i32_=>_none (func (param i32)))
 (type $i32_i32_=>_none (func (param i32 i32)))
 (import "env" "__asyncjs__page_wait" (func $page_wait))
 (import "env" "invoke_vi" (func $invoke_vi (param i32 i32)))
 (table $0 4 4 funcref)
 (elem (i32.const 1) $Sink::OnFrame\28int\29 $Sink::~Sink\28\29 $Mixer::Run\28int\2c\20int\29)
 (func $Front::Wait\28\29
  (call $page_wait)
 )
 (func $Sink::OnFrame\28int\29 (param $0 i32)
  (call $Front::Wait\28\29)
 )
 (func $Sink::~Sink\28\29 (param $0 i32)
  (nop)
 )
 (func $Mixer::Run\28int\2c\20int\29 (param $0 i32) (param $1 i32)
  (nop)
 )
 (func $Vga::EndFrame\28\29 (param $0 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $0)
   (i32.load offset=8
    (i32.load
     (local.get $0)
    )
   )
  )
 )
 (func $Clock::Advance\28\29 (param $0 i32)
  (call $Vga::EndFrame\28\29
   (local.get $0)
  )
 )
 (func $Mixer::Mix\28\29 (param $0 i32)
  (call_indirect (type $i32_i32_=>_none)
   (local.get $0)
   (i32.const 0)
   (i32.load
    (local.get $0)
   )
  )
 )
 (func $Program::Start\28\29 (param $0 i32)
  (call $invoke_vi
   (i32.const 1)
   (local.get $0)
  )
 )
 (func $Program::Free\28\29 (param $0 i32)
  (call $invoke_vi
   (i32.const 2)
   (local.get $0)
  )
 )
 (func $Program::Any\28\29 (param $0 i32) (param $1 i32)
  (call $invoke_vi
   (local.get $1)
   (local.get $0)
  )
 )
)
`;

function listOf(module) {
  const dir = mkdtempSync(join(tmpdir(), 'qor-asyncify-'));
  try {
    writeFileSync(join(dir, 'module.wat'), module);
    execFileSync('node', [join(kRoot, 'tools/web/asyncify_lists.mjs'), join(dir, 'module.wat'),
                          join(dir, 'list.txt')], { stdio: 'pipe' });
    return readFileSync(join(dir, 'list.txt'), 'utf8').trim().split('\n');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('the functions that can reach a wait are listed, by every kind of call', () => {
  const list = listOf(kModule);
  const listed = list.filter((n) => !n.startsWith('byn-split-') && !n.includes('dynCall_'));
  assert.deepEqual(listed.sort(), [
    'Clock::Advance()',      // a direct call of a function that is listed
    'Front::Wait()',         // a direct call of the import
    'Program::Any()',        // an invoke of an unknown slot, of a listed function's type
    'Program::Start()',      // an invoke of slot 1, OnFrame
    'Sink::OnFrame(int)',
    'Vga::EndFrame()',       // an indirect call of OnFrame's type
  ].sort());
  // Not: a destructor of the same type (nothing it calls waits), an indirect call of a
  // type no listed function has (Mixer::Mix), an invoke of slot 2 (the destructor).
  assert.ok(list.includes('byn-split-outlined-A$Vga::EndFrame()'), 'the optimiser\'s halves');
  assert.ok(list.includes('dynCall_*'), 'the table\'s wrappers for JavaScript');
});

test('a module it cannot read is an error, not an empty list', () => {
  const cases = [
    ['no import that waits', kModule.replace('"__asyncjs__page_wait"', '"page_wait"')],
    ['no table', kModule.replace(/^ \(elem .*$/m, '')],
    ['an invoke of a slot outside the table', kModule.replace('(i32.const 2)', '(i32.const 9)')],
  ];
  for (const [what, module] of cases) assert.throws(() => listOf(module), /Error/, what);
});
