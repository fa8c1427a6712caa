// The page around the intro's machine (qor-machine.js and .wasm, built from the same
// C++ as qor): it loads the machine and the program file, runs the intro, and gives it
// the canvas (screen.js), the sound (sound.js), the keys (keys.js) and the page's controls
// (controls.js); the setup's file is kept in the browser's storage. What a link can ask
// for is in links.js.
import { buildControls } from './controls.js';
import { buildTouchPad, watchKeyboard } from './keys.js';
import { fromBase64, momentLink, readLink, toBase64 } from './links.js';
import { keepOffline } from './offline.js';
import { expectedSizes, loadMachine, loadProgramFile } from './loading.js';
import { Screen, kModeNames, kModes } from './screen.js';
import { Sound, SoundRecording } from './sound.js';

const kConfigKey = 'qor:!QOR.CFG';
const kDos = '/dos';
const kConfigPath = `${kDos}/!QOR.CFG`;
const kProgramName = '!QOR.EXE';
const kProgramPath = `${kDos}/${kProgramName}`;
// A first visit's machine starts once this much of the program file is there: its
// executable part and the archive's directory behind it (31 KB, which the program reads
// at its start; the rest only after a key).
const kProgramHead = 36 * 1024;
const kExitStopped = 130;
const kExitReboot = 125;
const kExitUsage = 2;
// qor_run's flags (web_main.cpp).
const kRecordSound = 1;
const kPlayOn = 2;
// The ways of qor --sound-output, in the order the page's "Sound" button goes through
// them; the choice is kept in the browser's storage.
const kSoundOutputs = ['card', 'clean', 'linear'];
const kSoundTitles = {
  card: 'the card as it sounded: its output filter, then the browser\'s resampling',
  clean: 'the card\'s samples, resampled by the browser alone',
  linear: 'straight lines between the card\'s samples',
};

const link = readLink(location.search);
const still = link.frame >= 0 && !link.playOn;  // runs unpaced to a frame and shows it

const $ = (id) => document.getElementById(id);
const screen = new Screen($('screen'), $('screen-box'), localStorage.getItem('qor:scale'));
const sound = new Sound();
const overlay = $('overlay');

let machine = null;  // the module
let run = 0;         // the running front end, handed out by qor_run
let running = false;
let keyText = 0;     // a buffer in the module's memory for a key's names
let configText = localStorage.getItem(kConfigKey);  // the saved setup, in base64
let configAtStart = null;  // the setup's file the run started with
let gestured = false;      // the visitor has started the page (sound may play)
let endKeys = null;        // the visitor's keys of the run that ended
let sawGraphics = false;   // the run has left the setup's text mode
let recording = null;
let programWhole = false;  // all of the program file is in the machine's folder
let restart = false;       // the run stops, to run again on the whole program file
let waitingKeys = [];      // the visitor's keys until then
let updateSite = null;     // loads a new version of the site, ready to take over
let controls = null;
let soundOutput = kSoundOutputs.includes(localStorage.getItem('qor:sound-output'))
  ? localStorage.getItem('qor:sound-output') : 'card';

// What the page shows of itself, for a look from the outside (tests, benchmarks).
const state = {
  loadedAt: performance.now(),
  firstFrameAt: null,
  presents: 0,
  shownFrame: -1,
  stage: 'loading',  // then setup, show, end
  ended: null,       // { code, text, reached, seconds }
  missing: null,     // why the program file could not be loaded
  sound,
  wav: null,
  runTimes: [],      // each run's length, ms
  runEnds: [],       // and when it ended (performance.now)
  picture: screen.picture,
  figures: () => (run ? readFigures() : null),
  outputLatencyMs: () => sound.outputLatencyMs(),
  gain: () => sound.gain?.gain.value ?? null,
  moment: () => moment(),
  programWholeAt: null,
  restarts: 0,       // runs started again on the whole program file
  programWhole: () => programWhole,
  savedFrame: async (machineSize) =>
    new Uint8Array(await (await screen.save(machineSize)).arrayBuffer()),
};
globalThis.qorPage = state;

// The next way of playing the sound, for this run from now on and for the runs to come.
function nextSoundOutput() {
  soundOutput = kSoundOutputs[(kSoundOutputs.indexOf(soundOutput) + 1) % kSoundOutputs.length];
  localStorage.setItem('qor:sound-output', soundOutput);
  if (run) {
    machine.HEAPU8.set(new TextEncoder().encode(`${soundOutput}\0`), keyText);
    machine._qor_sound_output(run, keyText);
  }
  controls.refresh();
}

function setStatus(text) {
  $('status').textContent = text;
}

// --- Stages: what the status line and the hints say --------------------------------------

const kHints = {
  setup: 'Setup: \u2191 \u2193 choose a line, \u2190 \u2192 change it, Enter starts the show ' +
         '(and takes the saved setup), F1 help, Esc leaves, Delete ends',
  show: 'Show: Space or Esc goes on to the next part, Delete ends the show',
  end: 'Run again starts the intro anew',
};
const kStageStatus = { setup: 'The setup.', show: 'The show.' };

function setStage(stage) {
  if (state.stage === stage) return;
  state.stage = stage;
  $('hints').textContent = still ? '' : kHints[stage] ?? '';
  if (kStageStatus[stage] && !still && !state.missing) setStatus(kStageStatus[stage]);
  controls?.refresh();
}

// --- Picture ---------------------------------------------------------------------------

function present(rgba, width, height, first, end, number) {
  screen.present(machine.HEAPU8.buffer, rgba, width, height, first, end, number);
  state.shownFrame = number;
  ++state.presents;
  if (state.firstFrameAt === null) {
    state.firstFrameAt = performance.now();
    if (programWhole) setTimeout(registerWorker, 0);  // its downloads after the page's
  }
  sawGraphics ||= width !== 720;
  setStage(sawGraphics ? 'show' : 'setup');
}

async function saveFrame(machineSize) {
  const blob = await screen.save(machineSize);
  if (!blob) return;
  const anchor = document.createElement('a');
  anchor.href = URL.createObjectURL(blob);
  const size = machineSize ? `-${screen.picture.width}x${screen.picture.height}` : '';
  anchor.download = `qor-frame-${state.shownFrame}${size}.png`;
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(anchor.href), 10000);
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('stage').requestFullscreen?.().catch(() => {});
}

function nextScale() {
  screen.setMode(kModes[(kModes.indexOf(screen.mode) + 1) % kModes.length]);
  localStorage.setItem('qor:scale', screen.mode);
  controls.refresh();
}

// --- Touch keys ------------------------------------------------------------------------

const coarsePointer = matchMedia('(pointer: coarse)');

// On a device whose main pointer is coarse, and wherever the visitor asked for them.
function touchKeysShown() {
  const asked = localStorage.getItem('qor:touch');
  return asked ? asked === 'on' : coarsePointer.matches;
}

function showTouchKeys() {
  const shown = touchKeysShown();
  $('pad-left').hidden = $('pad-right').hidden = !shown;
  $('stage').classList.toggle('touch', shown);
  screen.layout();
  controls?.refresh();
}

function toggleTouchKeys() {
  localStorage.setItem('qor:touch', touchKeysShown() ? 'off' : 'on');
  showTouchKeys();
}

// --- Start and sound -------------------------------------------------------------------

// The visitor's first gesture on the page: it starts the sound, and a run that holds at
// its link's frame plays on. Returns whether the overlay was up (what started it goes no
// further).
function dismissOverlay() {
  if (overlay.hidden) return false;
  overlay.hidden = true;
  gestured = true;
  sound.start().catch((e) => console.warn('no sound:', e));
  return true;
}

function toggleMute() {
  sound.setMuted(!sound.muted);
  controls.refresh();
}

// --- The setup's file ------------------------------------------------------------------

// Keeps the setup's file in the browser's storage whenever the program has changed it
// (not for a link's run, which has a setup of its own).
function keepConfig() {
  if (link.linked || !machine) return;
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
  controls.refresh();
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
  if (!link.linked) removeFile(kConfigPath);
  controls.refresh();
  setStatus('The saved setup is forgotten.');
}

// The machine's DOS folder before a run: the setup's file it starts with.
function prepareDos() {
  removeFile(kConfigPath);
  configAtStart = link.linked ? link.config : configText !== null ? fromBase64(configText) : null;
  if (configAtStart) machine.FS.writeFile(kConfigPath, configAtStart);
}

// --- Keys ------------------------------------------------------------------------------

function sendKey(code, key, down, repeat) {
  if (!run) return false;
  if (!programWhole) {
    waitingKeys.push([code, key, down, repeat]);
    return true;
  }
  const encoder = new TextEncoder();
  const bytes = encoder.encode(`${code}\0${key}\0`);
  if (bytes.length > 120) return false;
  machine.HEAPU8.set(bytes, keyText);
  const keyAt = keyText + encoder.encode(code).length + 1;
  return machine._qor_key(run, keyText, keyAt, down ? 1 : 0, repeat ? 1 : 0) !== 0;
}

function releaseKeys() {
  if (run && !state.ended) machine._qor_release_keys(run);
}

// The page's own keys, and a key on the start overlay.
function pageKey(e, down) {
  if (e.code === 'F11' || e.code === 'F12') {
    if (down && !e.repeat) e.code === 'F11' ? toggleFullscreen() : saveFrame(false);
    return true;
  }
  return down && dismissOverlay();
}

// --- A moment to share -----------------------------------------------------------------

// The visitor's keys up to display frame `frame`, as a key script.
function keysUpTo(frame) {
  if (!run) return endKeys ?? { script: '', leftOut: 0 };
  return {
    script: machine.UTF8ToString(machine._qor_key_script(run, frame)),
    leftOut: machine._qor_keys_left_out(run, frame),
  };
}

// The link to the frame on the canvas: the link's keys and the visitor's so far.
function moment() {
  const frame = state.shownFrame;
  const live = keysUpTo(frame);
  const keys = [link.keys, live.script].filter((s) => s.trim() !== '').join(',');
  const base = location.origin + location.pathname;
  return { frame, leftOut: live.leftOut, url: momentLink(base, { keys, frame, config: configAtStart }) };
}

async function share() {
  const m = moment();
  const out = $('moment');
  out.href = m.url;
  out.textContent = `frame ${m.frame}`;
  out.hidden = false;
  let copied = false;
  try {
    await navigator.clipboard.writeText(m.url);
    copied = true;
  } catch {
    // no clipboard here: the link stands in the bar
  }
  const left = m.leftOut ? `; ${m.leftOut} keys that key scripts have no name for are left out` : '';
  setStatus(`${copied ? 'Copied the link' : 'The link'} to display frame ${m.frame}${left}.`);
}

// --- What the machine calls ------------------------------------------------------------

// A task of its own (not a timer, which the browser may hold back for 4 ms or more).
const yieldToBrowser = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });

const page = {
  present,
  nextRefresh: () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        keepConfig();
        showFigures();
        resolve();
      })),
  yieldToBrowser,
  holding: () => !gestured,
  stopping: () => restart,
  openSound: (rate) => sound.open(rate),
  soundRate: () => sound.currentRate(),
  queueSound: (stereo, frames) => sound.queue(new Int16Array(machine.HEAPU8.buffer, stereo, frames * 2)),
  recordSound: (samples, count, rate, channels) =>
    recording?.add(machine.HEAPU8.slice(samples, samples + count), rate, channels),
  soundQueued: () => sound.queued(),
  started: (front) => { run = front; },
  ended: (code, text, reached, seconds) => {
    endKeys = keysUpTo(state.shownFrame);
    run = 0;  // the front end is gone
    if (restart) return;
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
  if (!link.figures || !run) return;
  const now = performance.now();
  if (lastFigures && now - lastFigures.at < 1000) return;
  const f = readFigures();
  if (lastFigures) {
    const fps = ((f.frame - lastFigures.frame) * 1000) / (now - lastFigures.at);
    const latency = sound.running
      ? `, sound ${f.soundQueuedMs.toFixed(1)} ms queued + ${sound.outputLatencyMs().toFixed(1)} ms output`
      : '';
    $('figures').textContent =
      `frame ${f.frame}, ${fps.toFixed(2)} frames/s${latency}, clock ${f.clockRate.toFixed(5)}`;
  }
  lastFigures = { at: now, frame: f.frame };
}

function showEnd(code, text, reached) {
  setStage('end');
  if (code === kExitUsage) overlay.hidden = true;
  if (still && reached) {
    setStatus(`Display frame ${link.frame}.`);
    document.title = `frame ${link.frame}`;
  } else {
    let why = `The intro ended (exit code ${code}).`;
    if (code === kExitReboot) why = 'Ctrl+Alt+Del reset the machine.';
    if (code === kExitStopped) why = 'The machine was stopped.';
    if (code === kExitUsage) why = `The link's ${text}.`;
    const again = still || code === kExitUsage ? '' : ' "Run again" starts it anew.';
    setStatus(`${state.missing ? `${state.missing} ` : ''}${why}${again}`);
    document.title = `ended ${code}`;
  }
  if (text && !reached && code !== kExitUsage) {
    $('text-screen').textContent = text;
    $('text-screen').hidden = false;
  }
  if (recording) {
    state.wav = recording.wav();
    const file = document.createElement('a');
    file.href = URL.createObjectURL(new Blob([state.wav], { type: 'audio/wav' }));
    file.download = 'show.wav';
    file.textContent = 'show.wav';
    $('bar').append(file);
  }
  controls.refresh();
}

// A link the page cannot follow: it says why, as a bad key script does.
function showLinkError(error) {
  overlay.hidden = true;
  state.ended = { code: kExitUsage, text: error, reached: false, seconds: 0 };
  setStatus(`The link's ${error}.`);
  document.title = `ended ${kExitUsage}`;
}

// --- Runs ------------------------------------------------------------------------------

// Runs the intro on a fresh machine (as often as the link asks), each run timed.
async function runIntro() {
  running = true;
  state.ended = null;
  endKeys = null;
  sawGraphics = false;
  state.stage = 'loading';
  state.runTimes = [];
  state.runEnds = [];
  $('text-screen').hidden = true;
  $('moment').hidden = true;
  controls.refresh();
  const flags = (link.wav ? kRecordSound : 0) | (link.playOn ? kPlayOn : 0);
  for (let i = 0; i < link.runs; ++i) {
    prepareDos();
    recording = link.wav ? new SoundRecording() : null;
    const started = performance.now();
    await machine.ccall('qor_run', 'number', ['string', 'number', 'number', 'string'],
                        [link.keys, link.frame, flags, soundOutput], { async: true });
    if (restart) {
      // The run read a part of the program file before it was there: again, afresh.
      restart = false;
      ++state.restarts;
      --i;
      continue;
    }
    state.runTimes.push(performance.now() - started);
    state.runEnds.push(performance.now());
    // A run too short to have waited for the browser still lets it have its turn.
    await yieldToBrowser();
  }
  running = false;
  if (link.runs > 1)
    setStatus(`${link.runs} runs: ${state.runTimes.map((t) => t.toFixed(0)).join(', ')} ms`);
  controls.refresh();
}

function runAgain() {
  if (running || !machine) return;
  runIntro().catch(fail);
}

// --- Loading ---------------------------------------------------------------------------

function showProgress(loaded, total) {
  const kb = (n) => Math.round(n / 1024);
  $('progress').max = Math.max(total, loaded, 1);
  $('progress').value = loaded;
  $('progress-text').textContent = total ? `${kb(loaded)} of ${kb(total)} KB` : `${kb(loaded)} KB`;
}

// All of the program file is in the machine's folder (or all that will come): the keys
// that waited go in, or a run that read ahead of the file starts again.
function programArrived({ file, error }) {
  if (error) state.missing = `${kProgramName} could not be loaded (${error.message}).`;
  programWhole = true;
  state.programWholeAt = performance.now();
  $('loading').hidden = true;
  if (file?.touched && run) restart = true;
  const keys = waitingKeys;
  waitingKeys = [];
  if (!restart) for (const k of keys) sendKey(...k);
  if (state.firstFrameAt !== null) registerWorker();
  showIcon();
}

// The page's icon, once the page has what it needs (a first visit's bytes go to the
// machine first).
function showIcon() {
  const icon = document.querySelector('link[rel="icon"]');
  icon.type = 'image/png';
  icon.href = 'icon-192.png';
}

// The machine, then the program file, which the first frame needs after it: resolves
// when the machine may start, for a plain visit once the file's head is there (the rest
// arrives while the setup shows), for a link's run (whose key script does not wait) once
// all of it is.
async function load() {
  const sizes = expectedSizes();
  const total = Object.values(sizes).reduce((a, b) => a + b, 0);
  let loaded = 0;
  const counted = (n) => showProgress((loaded += n), total);
  showProgress(0, total);
  let machineArrived;
  const program = new Promise((resolve) => { machineArrived = resolve; }).then(() => fetch(kProgramName));
  machine = await loadMachine({ page, counted, arrived: machineArrived });
  machine.FS.mkdir(kDos);
  const size = link.linked ? 0 : sizes[kProgramName] ?? 0;
  const { ready, done } = loadProgramFile(program, {
    fs: machine.FS, path: kProgramPath, size, head: kProgramHead, counted,
  });
  done.then(programArrived);
  await ready;
}

// --- A new version of the site, offline ------------------------------------------------

function registerWorker() {
  keepOffline((update) => {
    updateSite = update;
    controls.refresh();
    setStatus('A new version of the page is ready: "Update the page" loads it.');
  });
}

// --- Start -----------------------------------------------------------------------------

function fail(e) {
  console.error(e);
  setStatus(`The intro could not start: ${e.message ?? e}`);
}

function buildPage() {
  controls = buildControls({ bar: $('controls'), more: $('more') }, [
    { id: 'fullscreen', label: 'Full screen', title: 'F11', act: toggleFullscreen },
    { id: 'scale', label: () => `Scale: ${kModeNames[screen.mode]}`, act: nextScale },
    { id: 'mute', label: () => (sound.muted ? 'Sound on' : 'Mute'), act: toggleMute },
    { id: 'sound', label: () => `Sound: ${soundOutput}`, title: () => kSoundTitles[soundOutput],
      act: nextSoundOutput },
    { id: 'save', label: 'Save frame', title: 'F12: 1440 \u00d7 1080 (4:3)', act: () => saveFrame(false),
      enabled: () => state.shownFrame >= 0 },
    { id: 'share', label: 'Share this moment', act: share, enabled: () => state.shownFrame >= 0 },
    { id: 'again', label: 'Run again', act: runAgain,
      shown: () => state.ended !== null && !still && !running && machine !== null },
    { id: 'update', label: 'Update the page', act: () => updateSite(), shown: () => updateSite !== null },
    { id: 'touch', label: () => (touchKeysShown() ? 'Hide touch keys' : 'Touch keys'), act: toggleTouchKeys,
      more: true },
    { id: 'save-machine', label: () => `Save frame at ${screen.picture.width} \u00d7 ${screen.picture.height}`,
      act: () => saveFrame(true), enabled: () => state.shownFrame >= 0, more: true },
    { id: 'forget', label: 'Forget saved setup', act: forgetConfig, enabled: () => configText !== null,
      more: true },
  ]);
  buildTouchPad({ left: $('pad-left'), right: $('pad-right') },
                { send: sendKey, before: dismissOverlay });
  showTouchKeys();
  coarsePointer.addEventListener('change', showTouchKeys);
  new ResizeObserver(() => screen.layout()).observe($('screen-box'));
  document.addEventListener('fullscreenchange', () => screen.layout());
  $('figures').hidden = !link.figures;
  overlay.hidden = still || link.error !== null;
  if (link.playOn)
    $('overlay-text').textContent = `Plays on from display frame ${link.frame}, with sound: click, tap or press a key.`;
  overlay.onclick = dismissOverlay;
  watchKeyboard({ pageKey, send: sendKey, release: releaseKeys });
  document.addEventListener('visibilitychange', () => {
    // A hidden page gets no animation frames, so the machine stands still; the sound
    // stops with it and goes on where it was.
    sound.pause(document.hidden);
    releaseKeys();
  });
}

async function main() {
  buildPage();
  if (link.error) {
    showLinkError(link.error);
    registerWorker();
    return;
  }
  await load();
  keyText = machine._malloc(128);
  setStatus(still ? `Running to display frame ${link.frame}\u2026` : (state.missing ?? ''));
  await runIntro();
}

main().catch(fail);
