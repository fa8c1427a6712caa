// What a link to the page asks for, read strictly, and the link to a moment of a run.
//
//   ?keys=SCRIPT           the key script (as qor --keys takes it), played in real time
//   &frame=N               unpaced to display frame N, shown, then the title says "frame N"
//                          (the very frame qor --headless --keys SCRIPT --shot fN:FILE writes)
//   &from=N                unpaced to display frame N, then on in real time with sound from
//                          the visitor's first gesture (a link that starts in the main part)
//   &cfg=BASE64            the setup's file !QOR.CFG the run starts with (34 bytes)
//   &wav                   (with frame) the card's output as a WAV file, as --wav writes it
//   &runs=K                (with frame) K runs one after the other, each timed: a benchmark
//   &figures               the pacing's figures under the picture
//
// A link with keys, frame, from or cfg runs on a machine of its own making: the setup the
// visitor saved is neither used nor changed by it, so that it shows the same wherever it
// is opened.

// Display frames as far as key scripts name them (about a million seconds).
export const kMaxFrame = 70_000_000;
export const kMaxRuns = 100;
export const kConfigBytes = 34;

export function toBase64(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

// Standard base64 or its URL form; null when it is neither.
export function fromBase64(text) {
  const plain = text.replace(/-/g, '+').replace(/_/g, '/');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(plain)) return null;
  try {
    return Uint8Array.from(atob(plain), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

const toBase64Url = (bytes) => toBase64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

function frameNumber(name, text) {
  if (!/^\d{1,8}$/.test(text) || Number(text) > kMaxFrame)
    return { error: `${name}=${text} is not a display frame number (0 to ${kMaxFrame})` };
  return { value: Number(text) };
}

// The link's query: { keys, frame (-1: none), playOn, runs, wav, figures, config (bytes
// or null), linked, error (null, or what is wrong, in words) }.
export function readLink(search) {
  const p = new URLSearchParams(search);
  const link = {
    keys: p.get('keys') ?? '',
    frame: -1,
    playOn: false,
    runs: 1,
    wav: p.has('wav'),
    figures: p.has('figures'),
    config: null,
    linked: ['keys', 'frame', 'from', 'cfg'].some((name) => p.has(name)),
    error: null,
  };
  const fail = (error) => ({ ...link, error });
  if (p.has('frame') && p.has('from')) return fail('frame and from do not go together');
  for (const name of ['frame', 'from']) {
    if (!p.has(name)) continue;
    const { value, error } = frameNumber(name, p.get(name));
    if (error) return fail(error);
    link.frame = value;
    link.playOn = name === 'from';
  }
  const still = link.frame >= 0 && !link.playOn;
  if (p.has('runs')) {
    const text = p.get('runs');
    if (!still) return fail('runs goes with frame');
    if (!/^\d{1,3}$/.test(text) || Number(text) < 1 || Number(text) > kMaxRuns)
      return fail(`runs=${text} is not a number of runs (1 to ${kMaxRuns})`);
    link.runs = Number(text);
  }
  if (link.wav && !still) return fail('wav goes with frame');
  if (p.has('cfg')) {
    const bytes = fromBase64(p.get('cfg'));
    if (!bytes || bytes.length !== kConfigBytes)
      return fail(`cfg is not a setup file (${kConfigBytes} bytes in base64)`);
    link.config = bytes;
  }
  return link;
}

// A key script in a query, readable: its ':' and ',' stay as they are, '+' does not
// (a query reads it as a blank).
const scriptInQuery = (script) =>
  encodeURIComponent(script).replace(/%3A/gi, ':').replace(/%2C/gi, ',');

// The link that shows display frame `frame` of a run with `keys` from the setup file
// `config` (null: none), wherever it is opened.
export function momentLink(base, { keys, frame, config }) {
  const cfg = config ? `&cfg=${toBase64Url(config)}` : '';
  return `${base}?keys=${scriptInQuery(keys)}&frame=${frame}${cfg}`;
}
