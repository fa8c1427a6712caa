// The browser's own resampling, which the page's sound relies on (not a test: figures for
// the README). node tools/web/resampling.mjs
// Pure tones made by a sound context at the page's device rates (21739 Hz: the card's own,
// for `clean`; 86956 Hz: the card's model, for `card`) reach a context at 48000 Hz through
// a media stream, which the browser resamples; the level of each tone, and of its image at
// the source's rate less the tone where that lies below 24 kHz, are measured there.
import { launch } from './harness.mjs';

const browser = await launch({ extraArgs: ['--autoplay-policy=no-user-gesture-required'] });
const page = await browser.newPage();
await page.goto('about:blank');

const cases = [
  [21739, [100, 1000, 3000, 5000, 8000, 9000, 9500, 10000]],
  [86956, [1000, 5000, 10000, 16739, 19000, 20000, 21000]],
];
for (const [rate, tones] of cases) {
  const rows = await page.evaluate(async (rate, tones) => {
    // The amplitude of the sine of `hz` in `x` (a Blackman-Harris window).
    const level = (x, sampleRate, hz) => {
      let re = 0, im = 0, sum = 0;
      for (let i = 0; i < x.length; ++i) {
        const t = (2 * Math.PI * i) / (x.length - 1);
        const w = 0.35875 - 0.48829 * Math.cos(t) + 0.14128 * Math.cos(2 * t) -
                  0.01168 * Math.cos(3 * t);
        const p = (2 * Math.PI * hz * i) / sampleRate;
        re += w * x[i] * Math.cos(p);
        im += w * x[i] * Math.sin(p);
        sum += w;
      }
      return (2 * Math.hypot(re, im)) / sum;
    };
    const db = (v) => 20 * Math.log10(Math.max(v, 1e-12));
    const out = [];
    for (const hz of tones) {
      const source = new AudioContext({ sampleRate: rate });
      const target = new AudioContext({ sampleRate: 48000 });
      const tone = source.createOscillator();
      tone.frequency.value = hz;
      const half = source.createGain();
      half.gain.value = 0.5;
      const stream = source.createMediaStreamDestination();
      tone.connect(half).connect(stream);
      tone.start();
      const taken = [];
      const tap = target.createScriptProcessor(4096, 1, 1);
      tap.onaudioprocess = (e) => taken.push(new Float32Array(e.inputBuffer.getChannelData(0)));
      target.createMediaStreamSource(stream.stream).connect(tap).connect(target.destination);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await source.close();
      await target.close();
      const all = new Float32Array(taken.reduce((n, c) => n + c.length, 0));
      let at = 0;
      for (const c of taken) all.set(c, at), (at += c.length);
      const x = all.subarray(all.length - 38400);  // the last 0.8 s
      const image = rate - hz;
      out.push({ hz, tone: db(level(x, 48000, hz) / 0.5),
                 image: image < 24000 ? db(level(x, 48000, image) / 0.5) : null });
    }
    return out;
  }, rate, tones);
  console.log(`\nfrom ${rate} Hz to 48000 Hz:\n\n| Tone | level | image | level |\n|---:|---:|---:|---:|`);
  for (const r of rows) {
    const image = r.image === null ? '| (above 24 kHz) | |' : `| ${rate - r.hz} Hz | ${r.image.toFixed(1)} dB |`;
    console.log(`| ${r.hz} Hz | ${r.tone.toFixed(2)} dB ${image}`);
  }
}
await browser.close();
