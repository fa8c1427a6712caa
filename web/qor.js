// The page around the intro's machine (qor-machine.js and .wasm, built from the same
// C++ as qor): the canvas, the sound, the keys, the buttons, the setup's file kept in the
// browser's storage.
//
//   index.html                     the intro, paced at 70.09 frames per second
//   index.html?keys=SCRIPT         the same with a key script, as qor --keys takes it
//   index.html?keys=SCRIPT&frame=N unpaced to display frame N, shown, then the title
//                                  says "frame N" (the very frame qor --headless --keys
//                                  SCRIPT --shot fN:FILE writes); no stored setup is used
//   &wav                           (with frame) the card's output as a WAV file, as --wav
//                                  writes it, up to the first change of the card's format
//   &runs=K                        (with frame) K runs one after the other, each timed: a
//                                  benchmark of the machine's speed in the browser
//   &figures                       the pacing's figures under the picture
//
// "Sound" goes through the ways of qor --sound-output (card, clean, linear); the choice is
// kept in the browser's storage.
import QorMachine from './qor-machine.js';
import { SoundQueue } from './sound-worklet.js';

const kConfigKey = 'qor:!QOR.CFG';
const kDos = '/dos';
const kConfigPath = `${kDos}/!QOR.CFG`;
const kExitStopped = 130;
const kExitReboot = 125;
const kExitUsage = 2;
// The ways of --sound-output, in the order the page's button goes through them.
const kSoundOutputs = ['card', 'clean', 'linear'];
const kSoundTitles = {
  card: 'the card as it sounded: its output filter, then the browser\'s resampling',
  clean: 'the card\'s samples, resampled by the browser alone',
  linear: 'straight lines between the card\'s samples',
};

const params = new URLSearchParams(location.search);
const keyScript = params.get('keys') ?? '';
const frameParam = Number.parseInt(params.get('frame') ?? '', 10);
const stopFrame = Number.isFinite(frameParam) && frameParam >= 0 ? frameParam : -1;
const unpaced = stopFrame >= 0;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false });
const overlay = $('overlay');
const stage = $('stage');

// What the page shows of itself, for a look from the outside (tests, benchmarks).
const state = {
  loadedAt: performance.now(),
  firstFrameAt: null,
  presents: 0,
  shownFrame: -1,
  ended: null,  // { code, text, reached }
  sound: { rate: 0, fed: 0, played: 0, loud: 0, output: 'card' },
  wav: null,
  figures: () => (run ? readFigures() : null),
  outputLatencyMs: () => outputLatencyMs(),
};
globalThis.qorPage = state;

let machine = null;  // the module
let run = 0;         // the running front end, handed out by qor_run
let keyText = 0;     // a buffer in the module's memory for a key's names (or a sound output's)
let sound = null;
let soundAsked = 0;  // the device's rate the machine asked for (0: the browser's own)
let soundOutput = kSoundOutputs.includes(localStorage.getItem('qor:sound-output'))
  ? localStorage.getItem('qor:sound-output') : 'card';
let wholeScale = localStorage.getItem('qor:scale') === 'whole';
let configText = null;  // the setup's file as stored, in base64

function setStatus(text) { $('status').textContent = text; }

// --- Picture ---------------------------------------------------------------------------

function layout() {
  const full = document.fullscreenElement === stage;
  const width = stage.clientWidth, height = stage.clientHeight;
  let h = Math.min(height, (width * 3) / 4);
  if (wholeScale) {
    // Whole multiples of the 400 display lines, in the display's own pixels.
    const ratio = devicePixelRatio || 1;
    const n = Math.floor((h * ratio) / 400);
    if (n >= 1) h = (n * 400) / ratio;
  }
  if (!full && !wholeScale) h = Math.max(h, 1);
  canvas.style.height = `${h}px`;
  canvas.style.width = `${(h * 4) / 3}px`;
  canvas.classList.toggle('whole', wholeScale);
  $('scale').textContent = wholeScale ? 'Scale: whole multiples' : 'Scale: smooth';
}

function present(rgba, width, height, first, end, number) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    first = 0;
    end = height;
  }
  const pixels = new Uint8ClampedArray(machine.HEAPU8.buffer, rgba, width * height * 4);
  context.putImageData(new ImageData(pixels, width, height), 0, 0, 0, first, width, end - first);
  state.shownFrame = number;
  ++state.presents;
  if (state.firstFrameAt === null) state.firstFrameAt = performance.now();
}

function saveFrame() {
  canvas.toBlob((blob) => {
    if (!blob) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `qor-frame-${state.shownFrame}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen?.().catch(() => {});
}

// --- Sound -----------------------------------------------------------------------------

// The sound device: an audio worklet where the page may have one (a secure context:
// https or this machine), a script processor elsewhere; opened at the rate the machine
// asks for (the browser resamples from there to the speakers), once a gesture has let
// the page start sound, and opened again when the machine asks for another rate.
let soundOpening = null;

async function openDevice(rate) {
  const AudioContextClass = globalThis.AudioContext ?? globalThis.webkitAudioContext;
  let audio;
  try {
    audio = new AudioContextClass(rate > 0 ? { latencyHint: 'interactive', sampleRate: rate }
                                           : { latencyHint: 'interactive' });
  } catch {
    audio = new AudioContextClass({ latencyHint: 'interactive' });  // not a rate it takes
  }
  const gain = audio.createGain();
  gain.connect(audio.destination);
  const device = { audio, gain, post: null, running: false, openedFor: rate };
  const report = (played, loud) => {
    if (sound !== device) return;  // a device closed since
    state.sound.played = played;
    state.sound.loud = loud;
  };
  try {
    if (!audio.audioWorklet) throw new Error('no audio worklet');
    await audio.audioWorklet.addModule('sound-worklet.js');
    const node = new AudioWorkletNode(audio, 'qor-sound', {
      numberOfInputs: 0,
      outputChannelCount: [2],
    });
    node.port.onmessage = (e) => report(e.data.played, e.data.loud);
    device.post = (chunk) => node.port.postMessage(chunk, [chunk.buffer]);
    node.connect(gain);
  } catch {
    const queue = new SoundQueue();
    const node = audio.createScriptProcessor(1024, 0, 2);
    node.onaudioprocess = (e) => {
      queue.pull(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
      report(queue.played, queue.loud);
    };
    device.post = (chunk) => queue.push(chunk);
    node.connect(gain);
  }
  if (!document.hidden) await audio.resume();
  return device;
}

// Opens the device asked for in place of the one there, until the one there is it.
async function reopenSound() {
  while (!sound || sound.openedFor !== soundAsked) {
    const rate = soundAsked;
    const muted = sound?.muted ?? false;
    const old = sound;
    if (old) old.running = false;
    const device = await openDevice(rate);
    device.muted = muted;
    device.gain.gain.value = muted ? 0 : 1;
    sound = device;
    old?.audio.close().catch(() => {});
    Object.assign(state.sound, { fed: 0, played: 0, loud: 0 });
    device.running = true;
    state.sound.rate = device.audio.sampleRate;
  }
}

function startSound() {
  if (unpaced || soundOpening) return soundOpening;
  if (!(globalThis.AudioContext ?? globalThis.webkitAudioContext)) return null;
  soundOpening = reopenSound().finally(() => { soundOpening = null; });
  return soundOpening;
}

function openSound(rate) {
  soundAsked = rate;
  if (sound && sound.openedFor !== rate) startSound()?.catch((e) => console.warn('no sound:', e));
}

function queueSound(stereo, frames) {
  if (!sound?.running) return;
  const samples = new Int16Array(machine.HEAPU8.buffer, stereo, frames * 2);
  const chunk = new Float32Array(frames * 2);
  for (let i = 0; i < chunk.length; ++i) chunk[i] = samples[i] / 32768;
  sound.post(chunk);
  state.sound.fed += frames;
}

// What the browser says lies between the sound handed to the device and the speakers.
function outputLatencyMs() {
  if (!sound) return 0;
  return 1000 * ((sound.audio.outputLatency || 0) + (sound.audio.baseLatency || 0));
}

function setSoundOutput(name) {
  soundOutput = name;
  state.sound.output = name;
  localStorage.setItem('qor:sound-output', name);
  $('sound').textContent = `Sound: ${name}`;
  $('sound').title = kSoundTitles[name];
  if (run) {
    const text = machine.HEAPU8.subarray(keyText, keyText + 8);
    text.set(new TextEncoder().encode(`${name}\0`));
    machine._qor_sound_output(run, keyText);
  }
}

function setMuted(muted) {
  if (!sound) return;
  sound.muted = muted;
  sound.gain.gain.value = muted ? 0 : 1;
  $('mute').textContent = muted ? 'Sound on' : 'Mute';
}

function dismissOverlay() {
  if (overlay.hidden) return;
  overlay.hidden = true;
  startSound()?.catch((e) => console.warn('no sound:', e));
}

// The card's output, recorded: unsigned 8-bit PCM in the format of its first chunk.
let recording = null;

function recordSound(samples, count, rate, channels) {
  recording ??= { rate, channels, chunks: [], bytes: 0, changed: false };
  if (recording.changed || rate !== recording.rate || channels !== recording.channels) {
    recording.changed = true;
    return;
  }
  recording.chunks.push(machine.HEAPU8.slice(samples, samples + count));
  recording.bytes += count;
}

// A RIFF file with a 16-byte "fmt " chunk and one "data" chunk (padded to even length).
function wavFile({ rate, channels, chunks, bytes }) {
  const pad = bytes & 1;
  const file = new Uint8Array(44 + bytes + pad);
  const view = new DataView(file.buffer);
  const text = (at, s) => [...s].forEach((c, i) => { file[at + i] = c.charCodeAt(0); });
  text(0, 'RIFF');
  view.setUint32(4, 36 + bytes + pad, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);  // PCM
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels, true);  // bytes per second
  view.setUint16(32, channels, true);  // bytes per frame
  view.setUint16(34, 8, true);
  text(36, 'data');
  view.setUint32(40, bytes, true);
  let at = 44;
  for (const chunk of chunks) {
    file.set(chunk, at);
    at += chunk.length;
  }
  return file;
}

// --- The setup's file ------------------------------------------------------------------

function toBase64(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text) {
  const s = atob(text);
  return Uint8Array.from(s, (c) => c.charCodeAt(0));
}

// Keeps the setup's file in the browser's storage whenever the program has changed it.
function keepConfig() {
  if (unpaced || !machine) return;
  const fs = machine.FS;
  let text;
  try {
    if (!fs.isFile(fs.stat(kConfigPath).mode)) return;
    text = toBase64(fs.readFile(kConfigPath));
  } catch {
    return;  // not there
  }
  if (text === configText) return;
  configText = text;
  try {
    localStorage.setItem(kConfigKey, text);
  } catch (e) {
    console.warn('the setup could not be stored:', e);
  }
  $('forget').disabled = false;
}

function removeFile(path) {
  try {
    machine?.FS.unlink(path);
  } catch {
    // not there
  }
}

function forgetConfig() {
  localStorage.removeItem(kConfigKey);
  configText = null;
  removeFile(kConfigPath);
  $('forget').disabled = true;
  setStatus('The saved setup is forgotten.');
}

// --- What the machine calls ------------------------------------------------------------

const page = {
  present,
  nextRefresh: () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        keepConfig();
        showFigures();
        resolve();
      })),
  // A task of its own (not a timer, which the browser may hold back for 4 ms or more).
  yieldToBrowser: () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    }),
  openSound,
  soundRate: () =>
    (sound?.running && sound.openedFor === soundAsked ? sound.audio.sampleRate : 0),
  queueSound,
  recordSound,
  soundQueued: () => Math.max(0, state.sound.fed - state.sound.played),
  started: (front) => { run = front; },
  ended: (code, text, reached, seconds) => {
    run = 0;  // the front end is gone
    state.ended = { code, text, reached, seconds };
    keepConfig();
    showEnd(code, text, reached);
  },
};

function readFigures() {
  const out = machine._malloc(32);
  machine._qor_figures(run, out);
  const f = new Float64Array(machine.HEAPU8.buffer, out, 4);
  const figures = { frame: f[0], seconds: f[1], soundQueuedMs: f[2], clockRate: f[3] };
  machine._free(out);
  return figures;
}

let lastFigures = null;
function showFigures() {
  if (!params.has('figures') || !run) return;
  const now = performance.now();
  if (lastFigures && now - lastFigures.at < 1000) return;
  const f = readFigures();
  if (lastFigures) {
    const fps = ((f.frame - lastFigures.frame) * 1000) / (now - lastFigures.at);
    const latency = sound?.running
      ? `, sound ${f.soundQueuedMs.toFixed(1)} ms queued + ${outputLatencyMs().toFixed(1)} ms output`
      : '';
    $('figures').textContent =
      `frame ${f.frame}, ${fps.toFixed(2)} frames/s${latency}, clock ${f.clockRate.toFixed(5)}`;
  }
  lastFigures = { at: now, frame: f.frame };
}

function showEnd(code, text, reached) {
  if (unpaced && reached) {
    setStatus(`Display frame ${stopFrame}.`);
    document.title = `frame ${stopFrame}`;
  } else {
    let why = `The intro ended (exit code ${code}).`;
    if (code === kExitReboot) why = 'Ctrl+Alt+Del reset the machine.';
    if (code === kExitStopped) why = 'The machine was stopped.';
    if (code === kExitUsage) why = `The link's ${text}.`;
    setStatus(`${state.missing ? state.missing + ' ' : ''}${why} Reload the page to run it again.`);
    document.title = `ended ${code}`;
  }
  if (text && !reached && code !== kExitUsage) {
    $('text-screen').textContent = text;
    $('text-screen').hidden = false;
  }
  if (recording) {
    state.wav = wavFile(recording);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([state.wav], { type: 'audio/wav' }));
    link.download = 'show.wav';
    link.textContent = 'show.wav';
    $('bar').append(link);
  }
}

// --- Keys ------------------------------------------------------------------------------

// Keys the browser keeps when Ctrl, Alt or Meta is held: its own shortcuts.
const kShortcut = /^(Key[A-Z]|Digit[0-9]|Tab|F[0-9]+)$/;

function sendKey(e, down) {
  if (!run) return false;
  const bytes = new TextEncoder().encode(`${e.code}\0${e.key}\0`);
  if (bytes.length > 120) return false;
  machine.HEAPU8.set(bytes, keyText);
  const code = keyText, key = keyText + e.code.length + 1;
  return machine._qor_key(run, code, key, down ? 1 : 0, e.repeat ? 1 : 0) !== 0;
}

function onKey(e, down) {
  if (e.code === 'F11' || e.code === 'F12') {
    e.preventDefault();
    if (down && !e.repeat) e.code === 'F11' ? toggleFullscreen() : saveFrame();
    return;
  }
  if (down && !overlay.hidden) {
    e.preventDefault();
    dismissOverlay();
    return;
  }
  if ((e.ctrlKey || e.altKey || e.metaKey) && kShortcut.test(e.code)) return;
  if (e.code === 'F5' || state.ended) return;
  if (sendKey(e, down)) e.preventDefault();
}

function releaseKeys() {
  if (run && !state.ended) machine._qor_release_keys(run);
}

// --- Start -----------------------------------------------------------------------------

async function loadProgramFile() {
  try {
    const response = await fetch('!QOR.EXE');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    state.missing = `!QOR.EXE could not be loaded (${e.message}).`;
    return null;
  }
}

async function main() {
  layout();
  new ResizeObserver(layout).observe(stage);
  document.addEventListener('fullscreenchange', layout);
  $('fullscreen').onclick = toggleFullscreen;
  $('save').onclick = saveFrame;
  $('scale').onclick = () => {
    wholeScale = !wholeScale;
    localStorage.setItem('qor:scale', wholeScale ? 'whole' : 'smooth');
    layout();
  };
  $('mute').onclick = () => {
    if (!sound) dismissOverlay();
    else setMuted(!sound.muted);
  };
  $('sound').onclick = () =>
    setSoundOutput(kSoundOutputs[(kSoundOutputs.indexOf(soundOutput) + 1) % kSoundOutputs.length]);
  setSoundOutput(soundOutput);
  $('forget').onclick = forgetConfig;
  configText = localStorage.getItem(kConfigKey);
  $('forget').disabled = configText === null;
  $('figures').hidden = !params.has('figures');
  overlay.hidden = unpaced;
  overlay.onclick = dismissOverlay;
  addEventListener('keydown', (e) => onKey(e, true));
  addEventListener('keyup', (e) => onKey(e, false));
  addEventListener('blur', releaseKeys);
  document.addEventListener('visibilitychange', () => {
    // A hidden page gets no animation frames, so the machine stands still; the sound
    // stops with it and goes on where it was.
    if (!sound) return;
    if (document.hidden) sound.audio.suspend();
    else sound.audio.resume();
    releaseKeys();
  });

  const [program, module] = await Promise.all([
    loadProgramFile(),
    QorMachine({ page, print: (s) => console.log(s), printErr: (s) => console.warn(s) }),
  ]);
  machine = module;
  machine.FS.mkdir(kDos);
  if (program) machine.FS.writeFile(`${kDos}/!QOR.EXE`, program);
  if (!unpaced && configText !== null) {
    try {
      machine.FS.writeFile(kConfigPath, fromBase64(configText));
    } catch {
      configText = null;  // not base64: stored by something else
    }
  }
  keyText = machine._malloc(128);
  setStatus(unpaced ? `Running to display frame ${stopFrame}\u2026` : (state.missing ?? ''));
  const runs = unpaced ? Math.max(1, Number.parseInt(params.get('runs') ?? '1', 10) || 1) : 1;
  state.runTimes = [];
  for (let i = 0; i < runs; ++i) {
    if (i > 0) removeFile(kConfigPath);  // each unpaced run starts without a stored setup
    recording = null;
    const started = performance.now();
    await machine.ccall('qor_run', 'number', ['string', 'number', 'number', 'string'],
                        [keyScript, stopFrame, params.has('wav') && unpaced ? 1 : 0, soundOutput],
                        { async: true });
    state.runTimes.push(performance.now() - started);
  }
  if (runs > 1) setStatus(`${runs} runs: ${state.runTimes.map((t) => t.toFixed(0)).join(', ')} ms`);
}

main().catch((e) => {
  console.error(e);
  setStatus(`The intro could not start: ${e.message ?? e}`);
});
