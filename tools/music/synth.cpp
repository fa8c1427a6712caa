#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qor::music {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A fixed-seed generator, so every build makes the same samples.
class Noise {
 public:
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  std::uint32_t state_ = 0x51A7E5u;
};

// First-order low-pass; the high-pass is the input minus it.
class OnePole {
 public:
  double Run(double x, double cutoff, double rate) {
    const double a = 1.0 - std::exp(-kTwoPi * cutoff / rate);
    y_ += a * (x - y_);
    return y_;
  }

 private:
  double y_ = 0;
};

std::vector<double> Kick(Params& p, std::size_t length, double rate) {
  const double from = p.Number("from", 180, 20, 4000);
  const double to = p.Number("to", 45, 20, 4000);
  const double sweep = p.Number("sweep", 0.03, 0.001, 2);
  const double attack = p.Number("attack", 0, 0, 1);
  const double decay = p.Number("decay", 0.15, 0.001, 5);
  const double click = p.Number("click", 0.3, 0, 1);
  const double drive = p.Number("drive", 1.5, 0.1, 10);
  const double amount = p.Number("noise", 0, 0, 1);
  const double noise_decay = p.Number("noisedecay", 0.2, 0.001, 5);
  const double lowpass = p.Number("lowpass", rate / 2, 50, rate / 2);
  const double highpass = p.Number("highpass", 1, 1, rate / 2);
  Noise noise, wash;
  OnePole lp, hp;
  std::vector<double> out(length);
  double phase = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += kTwoPi * (to + (from - to) * std::exp(-t / sweep)) / rate;
    const double rise = attack > 0 && t < attack ? t / attack : 1.0;
    const double x =
        rise * std::sin(phase) * std::exp(-t / decay) + click * noise.Next() * std::exp(-t / 0.004);
    // A cymbal's wash over the drum, for a kick and crash in one sample.
    const double n = lp.Run(wash.Next(), lowpass, rate);
    const double shaped =
        amount > 0 ? (n - hp.Run(n, highpass, rate)) * std::exp(-t / noise_decay) : 0;
    out[i] = (1 - amount) * std::tanh(drive * x) + amount * 2.5 * shaped;
  }
  return out;
}

std::vector<double> Snare(Params& p, std::size_t length, double rate) {
  const double tone = p.Number("tone", 190, 20, 4000);
  const double tone_decay = p.Number("tonedecay", 0.05, 0.001, 5);
  const double amount = p.Number("noise", 0.7, 0, 1);
  const double decay = p.Number("decay", 0.12, 0.001, 5);
  const double lowpass = p.Number("lowpass", 5000, 50, rate / 2);
  const double highpass = p.Number("highpass", 200, 1, rate / 2);
  Noise noise;
  OnePole lp, hp;
  std::vector<double> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double n = lp.Run(noise.Next(), lowpass, rate);
    const double shaped = n - hp.Run(n, highpass, rate);
    out[i] = (1 - amount) * std::sin(kTwoPi * tone * t) * std::exp(-t / tone_decay) +
             amount * 2.0 * shaped * std::exp(-t / decay);
  }
  return out;
}

std::vector<double> FilteredNoise(Params& p, std::size_t length, double rate) {
  const double attack = p.Number("attack", 0, 0, 10);
  const double decay = p.Number("decay", 0.05, 0.001, 10);
  const double lowpass = p.Number("lowpass", rate / 2, 50, rate / 2);
  const double lowpass_end = p.Number("lowpass2", lowpass, 50, rate / 2);
  const double highpass = p.Number("highpass", 1, 1, rate / 2);
  Noise noise;
  OnePole lp1, lp2, hp;
  std::vector<double> out(length);
  const double span = static_cast<double>(length) / rate;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The low-pass moves from `lowpass` to `lowpass2` over the sample, evenly in pitch.
    const double cutoff = lowpass * std::pow(lowpass_end / lowpass, t / span);
    const double n = lp2.Run(lp1.Run(noise.Next(), cutoff, rate), cutoff, rate);
    const double shaped = n - hp.Run(n, highpass, rate);
    const double env = attack > 0 && t < attack ? t / attack : std::exp(-(t - attack) / decay);
    out[i] = shaped * env;
  }
  return out;
}

double HarmonicWeight(const std::string& wave, int h, double width) {
  const double hd = h;
  if (wave == "sine") return h == 1 ? 1.0 : 0.0;
  if (wave == "saw") return 1.0 / hd;
  if (wave == "pulse") return std::sin(std::numbers::pi * hd * width) / hd;
  if (h % 2 == 0) return 0.0;
  if (wave == "square") return 1.0 / hd;
  return ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (hd * hd);  // triangle
}

struct Partial {
  double cycles_per_sample;
  double phase;
  double amplitude;
};

std::vector<double> Tone(Params& p, std::size_t length, double rate, std::size_t& loop) {
  const double cycle = p.Number("cycle", 32, 2, 4096);
  const std::string wave = p.Word("wave", "saw", {"saw", "square", "triangle", "sine", "pulse"});
  const double width = p.Number("width", 0.5, 0.01, 0.99);
  const int voices = static_cast<int>(p.Number("voices", 1, 1, 4));
  const double detune = p.Number("detune", 1, 0, 50);
  const double outer = p.Number("outer", 1, 0, 1);
  const std::vector<double> chord = p.List("chord", {0});
  const double sub = p.Number("sub", 0, 0, 2);
  const double attack = p.Number("attack", 0.002, 0, 10);
  const double decay = p.Number("decay", 0.2, 0.001, 20);
  const double sustain = p.Number("sustain", loop > 0 ? 0.6 : 0.0, 0, 1);
  const double cut0 = p.Number("cut0", rate / 2, 20, 100000);
  const double cut1 = p.Number("cut1", cut0, 20, 100000);
  const double cut_time = p.Number("cuttime", 0.1, 0.001, 20);
  const int max_harmonic = static_cast<int>(p.Number("harmonics", 64, 1, 256));

  // With a loop every partial makes a whole number of cycles in it.
  const double loop_len = static_cast<double>(loop);
  const double base_cycles = loop > 0 ? std::round(loop_len / cycle) : 0;
  if (loop > 0 && std::abs(base_cycles * cycle - loop_len) > 1e-9)
    p.Fail("loop=" + std::to_string(loop) + " is not a whole number of cycles of " +
           std::to_string(static_cast<int>(cycle)) + " bytes");
  auto frequency = [&](double semitones, double voice_offset) {
    const double ratio = std::pow(2.0, semitones / 12.0);
    if (loop == 0) return ratio / cycle * std::pow(2.0, voice_offset * detune / 1200.0);
    return (std::round(base_cycles * ratio) + std::round(voice_offset * detune)) / loop_len;
  };

  constexpr double kOffsets[4] = {0, 1, -1, 2};
  Noise phases;
  std::vector<Partial> partials;
  std::vector<int> harmonic;
  for (double s : chord) {
    for (int v = 0; v < voices; ++v) {
      const double f = frequency(s, kOffsets[v]);
      const double phase = v == 0 ? 0 : phases.Next() * std::numbers::pi;
      for (int h = 1; h <= max_harmonic && h * f < 0.45; ++h) {
        const double a = HarmonicWeight(wave, h, width);
        if (a == 0) continue;
        partials.push_back({h * f, phase * h, a * (v == 0 ? 1.0 : outer) / voices});
        harmonic.push_back(h);
      }
    }
  }
  if (sub > 0 && loop > 0 && static_cast<long>(base_cycles) % 2 != 0)
    p.Fail("sub needs an even number of cycles in the loop");
  if (sub > 0) {
    partials.push_back({frequency(0, 0) / 2, 0, sub});
    harmonic.push_back(0);  // not filtered
  }

  const std::size_t loop_start = loop > 0 ? length - loop : length;
  std::vector<double> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Inside the loop the sound must not change, so the envelopes stop at the loop start.
    const double t = static_cast<double>(std::min(i, loop_start)) / rate;
    const double env =
        t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
    const double cutoff = cut1 + (cut0 - cut1) * std::exp(-t / cut_time);
    double x = 0;
    for (std::size_t k = 0; k < partials.size(); ++k) {
      const Partial& q = partials[k];
      const double ratio = q.cycles_per_sample * rate / cutoff;
      const double w =
          harmonic[k] == 0 ? 1.0 : 1.0 / std::sqrt(1.0 + ratio * ratio * ratio * ratio);
      x += q.amplitude * w *
           std::sin(kTwoPi * q.cycles_per_sample * static_cast<double>(i) + q.phase);
    }
    out[i] = env * x;
  }
  return out;
}

}  // namespace

SampleData Synthesise(const std::string& kind, Params& p) {
  const double rate = p.Number("rate", MiddleRate, 1000, 60000);
  // The mixer's 16-bit positions step up to 256 bytes past a sample's end before the end
  // test, so samples stay at least that far below 64 KB.
  std::size_t length = static_cast<std::size_t>(p.Number("length", 2000, 16, 65280));
  std::size_t loop = static_cast<std::size_t>(p.Number("loop", 0, 0, 65534));
  const double gain = p.Number("gain", 1, 0.05, 1);
  length += length % 2;  // lengths are counted in 16-bit words
  if (loop % 2 != 0) p.Fail("loop=" + std::to_string(loop) + " must be even");
  if (loop > 0 && loop < 10) p.Fail("a loop of fewer than 10 bytes does not repeat");
  if (loop > 0 && loop + 2 > length)
    p.Fail("loop=" + std::to_string(loop) +
           " leaves no lead-in before it; a loop from the "
           "first byte would start at the second");
  if (loop % 2 != 0 || (loop > 0 && loop < 10) || loop + 2 > length) loop = 0;

  std::vector<double> wave;
  if (kind == "kick") {
    wave = Kick(p, length, rate);
  } else if (kind == "snare") {
    wave = Snare(p, length, rate);
  } else if (kind == "noise") {
    wave = FilteredNoise(p, length, rate);
  } else if (kind == "tone") {
    wave = Tone(p, length, rate, loop);
  } else {
    p.Fail("unknown kind " + kind + " (kick, snare, noise, tone)");
    wave.assign(length, 0.0);
  }
  if (kind != "tone" && loop > 0) p.Fail("only tones loop");
  p.CheckAllUsed();

  SampleData out;
  out.loop_length = kind == "tone" ? loop : 0;
  out.loop_start = out.loop_length > 0 ? length - loop : 0;
  // A sample that plays once fades out over its last bytes instead of stopping with a click.
  if (out.loop_length == 0) {
    const std::size_t fade = std::min<std::size_t>(64, length);
    for (std::size_t i = 0; i < fade; ++i)
      wave[length - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
  }
  double peak = 0;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  const double scale = peak > 0 ? 127.0 * gain / peak : 0;
  out.bytes.reserve(length);
  for (double v : wave)
    out.bytes.push_back(static_cast<std::int8_t>(std::clamp(std::lround(v * scale), -128L, 127L)));
  return out;
}

}  // namespace qor::music
