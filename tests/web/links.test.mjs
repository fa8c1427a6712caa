// What a link to the page can ask for (web/links.js), read in node: the values the page
// refuses with a message, and the link to a moment, read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { kMaxFrame, momentLink, readLink } from '../../web/links.js';

test('links the page follows', () => {
  const cases = [
    ['', { keys: '', frame: -1, playOn: false, runs: 1, linked: false }],
    ['?figures', { frame: -1, figures: true, linked: false }],
    ['?keys=1:Enter', { keys: '1:Enter', frame: -1, linked: true }],
    ['?keys=1:Enter&frame=3000', { frame: 3000, playOn: false }],
    ['?frame=0', { frame: 0 }],
    [`?frame=${kMaxFrame}`, { frame: kMaxFrame }],
    ['?keys=1:Enter&from=2950', { frame: 2950, playOn: true, linked: true }],
    ['?frame=10&runs=100&wav', { frame: 10, runs: 100, wav: true }],
    ['?frame=5&cfg=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ', { frame: 5, linked: true }],
  ];
  for (const [query, want] of cases) {
    const got = readLink(query);
    assert.equal(got.error, null, query);
    for (const [name, value] of Object.entries(want)) assert.equal(got[name], value, `${query}: ${name}`);
  }
  assert.deepEqual([...readLink('?frame=5&cfg=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ').config],
                   Array.from({ length: 34 }, (_, i) => i));
});

test('links the page refuses, saying why', () => {
  const cases = [
    ['?frame=1e12', /^frame=1e12 is not a display frame number \(0 to 70000000\)$/],
    ['?frame=12abc', /^frame=12abc is not/],
    ['?frame=abc', /^frame=abc is not/],
    ['?frame=-1', /^frame=-1 is not/],
    ['?frame=', /^frame= is not/],
    ['?frame=%2B5', /^frame=\+5 is not/],
    ['?frame=+5', /^frame= 5 is not/],
    ['?frame=0x10', /^frame=0x10 is not/],
    [`?frame=${kMaxFrame + 1}`, /is not a display frame number/],
    ['?frame=99999999999999999999', /is not a display frame number/],
    ['?from=2.5', /^from=2.5 is not/],
    ['?frame=1&from=2', /^frame and from do not go together$/],
    ['?frame=10&runs=1000000', /^runs=1000000 is not a number of runs \(1 to 100\)$/],
    ['?frame=10&runs=0', /^runs=0 is not/],
    ['?frame=10&runs=two', /^runs=two is not/],
    ['?runs=2', /^runs goes with frame$/],
    ['?from=10&runs=2', /^runs goes with frame$/],
    ['?wav', /^wav goes with frame$/],
    ['?frame=5&cfg=AAEC', /^cfg is not a setup file/],
    ['?frame=5&cfg=%%%', /^cfg is not a setup file/],
  ];
  for (const [query, message] of cases) assert.match(readLink(query).error ?? '', message, query);
});

test('the link to a moment reads back as the same keys, frame and setup', () => {
  const keys = '1:Enter,f120:Down+,f121:Down-,f300:Plus+,f300:Plus-,2.5:Space';
  const config = Uint8Array.from({ length: 34 }, (_, i) => (i * 77) & 255);
  const url = momentLink('http://127.0.0.1:8070/index.html', { keys, frame: 3001, config });
  assert.match(url, /^http:\/\/127\.0\.0\.1:8070\/index\.html\?keys=1:Enter,f120:Down%2B,/);
  const back = readLink(new URL(url).search);
  assert.equal(back.error, null);
  assert.equal(back.keys, keys);
  assert.equal(back.frame, 3001);
  assert.deepEqual([...back.config], [...config]);
  assert.equal(readLink(new URL(momentLink('x', { keys: '', frame: 7, config: null }), 'http://h/').search).config, null);
});
