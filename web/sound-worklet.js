// The card's sound on its way to the speakers: chunks of interleaved stereo samples as
// the machine hands them over, played in order, silence when none is there. `played`
// counts the frames taken from the queue, so the page knows how much still waits; `loud`
// counts those that were not silent.
export class SoundQueue {
  constructor() {
    this.chunks = [];
    this.offset = 0;  // frames of chunks[0] already played
    this.played = 0;
    this.loud = 0;
  }

  push(chunk) { this.chunks.push(chunk); }

  // Fills `left` and `right` (of equal length); returns whether the queue ran dry.
  pull(left, right) {
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const take = Math.min(left.length - i, chunk.length / 2 - this.offset);
      for (let k = 0; k < take; ++k) {
        const l = chunk[2 * (this.offset + k)], r = chunk[2 * (this.offset + k) + 1];
        left[i + k] = l;
        right[i + k] = r;
        if (l !== 0 || r !== 0) ++this.loud;
      }
      i += take;
      this.offset += take;
      if (this.offset * 2 === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    this.played += i;
    left.fill(0, i);
    right.fill(0, i);
    return i < left.length;
  }
}

if (globalThis.AudioWorkletProcessor) {
  // Reports its position every few render quanta (128 frames each), and at once when dry.
  const kReportEvery = 4;
  class QorSound extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SoundQueue();
      this.quanta = 0;
      this.port.onmessage = (e) => this.queue.push(e.data);
    }
    process(inputs, outputs) {
      const out = outputs[0];
      const dry = this.queue.pull(out[0], out[1] ?? new Float32Array(out[0].length));
      if (++this.quanta % kReportEvery === 0 || dry)
        this.port.postMessage({ played: this.queue.played, loud: this.queue.loud });
      return true;
    }
  }
  registerProcessor('qor-sound', QorSound);
}
