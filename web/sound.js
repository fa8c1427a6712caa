// The page's sound device, and the card's output recorded as a WAV file.
import { SoundQueue } from './sound-worklet.js';

// The sound device: an audio worklet where the page may have one (a secure context:
// https or this machine), a script processor elsewhere. Browsers start sound only after a
// gesture, so it starts with start(); the visitor's choice to mute holds from before. It
// is opened at the rate the machine asks for (open(); 0: the browser's own), and the
// browser resamples from there to the speakers; asked for another rate, it is opened
// again at that one.
// `fed`, `played` and `loud` count frames: handed to the device, taken from its queue,
// and of those not silent.
export class Sound {
  constructor() {
    this.audio = null;
    this.gain = null;
    this.post = null;
    this.running = false;
    this.muted = false;
    this.rate = 0;
    this.fed = 0;
    this.played = 0;
    this.loud = 0;
    this.asked = 0;        // the rate the machine asks for
    this.openedFor = -1;   // the rate asked for when the device there was opened
    this.started = false;  // a gesture has let the page start sound
    this.opening = null;
  }

  start() {
    this.started = true;
    return this.reopen();
  }

  // The machine asks for a device at `rate`.
  open(rate) {
    this.asked = rate;
    if (this.started && this.openedFor !== rate) this.reopen().catch((e) => console.warn('no sound:', e));
  }

  // The device's rate, while it is the one asked for; else 0 (the machine waits).
  currentRate() {
    return this.running && this.openedFor === this.asked ? this.rate : 0;
  }

  // Opens the device asked for in place of the one there, until the one there is it.
  reopen() {
    this.opening ??= (async () => {
      while (this.openedFor !== this.asked) await this.openDevice(this.asked);
    })().finally(() => { this.opening = null; });
    return this.opening;
  }

  async openDevice(rate) {
    const AudioContextClass = globalThis.AudioContext ?? globalThis.webkitAudioContext;
    if (!AudioContextClass) {
      this.openedFor = rate;
      return;
    }
    let audio;
    try {
      audio = new AudioContextClass(rate > 0 ? { latencyHint: 'interactive', sampleRate: rate }
                                             : { latencyHint: 'interactive' });
    } catch {
      audio = new AudioContextClass({ latencyHint: 'interactive' });  // not a rate it takes
    }
    const old = this.audio;
    this.running = false;
    this.audio = audio;
    this.gain = audio.createGain();
    this.gain.connect(audio.destination);
    this.setMuted(this.muted);
    const report = ({ played, loud }) => {
      if (this.audio !== audio) return;  // a device closed since
      this.played = played;
      this.loud = loud;
    };
    try {
      if (!audio.audioWorklet) throw new Error('no audio worklet');
      await audio.audioWorklet.addModule('sound-worklet.js');
      const node = new AudioWorkletNode(audio, 'qor-sound', {
        numberOfInputs: 0,
        outputChannelCount: [2],
      });
      node.port.onmessage = (e) => report(e.data);
      this.post = (chunk) => node.port.postMessage(chunk, [chunk.buffer]);
      node.connect(this.gain);
    } catch {
      const queue = new SoundQueue();
      const node = audio.createScriptProcessor(1024, 0, 2);
      node.onaudioprocess = (e) => {
        queue.pull(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
        report(queue);
      };
      this.post = (chunk) => queue.push(chunk);
      node.connect(this.gain);
    }
    old?.close().catch(() => {});
    this.fed = this.played = this.loud = 0;
    if (!document.hidden) await audio.resume();
    this.openedFor = rate;
    this.running = true;
    this.rate = audio.sampleRate;
  }

  // 16-bit stereo frames from the machine.
  queue(samples) {
    if (!this.running) return;
    const chunk = new Float32Array(samples.length);
    for (let i = 0; i < chunk.length; ++i) chunk[i] = samples[i] / 32768;
    this.post(chunk);
    this.fed += samples.length / 2;
  }

  queued() {
    return Math.max(0, this.fed - this.played);
  }

  setMuted(muted) {
    this.muted = muted;
    if (this.gain) this.gain.gain.value = muted ? 0 : 1;
  }

  // A hidden page stands still: its sound stops with it and goes on where it was.
  pause(paused) {
    if (!this.audio) return;
    if (paused) this.audio.suspend();
    else this.audio.resume();
  }

  // What the browser says lies between the sound handed to the device and the speakers.
  outputLatencyMs() {
    if (!this.audio) return 0;
    return 1000 * ((this.audio.outputLatency || 0) + (this.audio.baseLatency || 0));
  }
}

// The card's output, recorded: unsigned 8-bit PCM in the format of its first chunk, up to
// the first change of format.
export class SoundRecording {
  constructor() {
    this.format = null;
    this.chunks = [];
    this.bytes = 0;
    this.changed = false;
  }

  add(samples, rate, channels) {
    this.format ??= { rate, channels };
    if (this.changed || rate !== this.format.rate || channels !== this.format.channels) {
      this.changed = true;
      return;
    }
    this.chunks.push(samples);
    this.bytes += samples.length;
  }

  // A RIFF file with a 16-byte "fmt " chunk and one "data" chunk (padded to even length).
  wav() {
    const { rate, channels } = this.format ?? { rate: 22050, channels: 1 };
    const bytes = this.bytes, pad = bytes & 1;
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
    for (const chunk of this.chunks) {
      file.set(chunk, at);
      at += chunk.length;
    }
    return file;
  }
}
