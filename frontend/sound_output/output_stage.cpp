#include "frontend/sound_output/output_stage.h"

#include <cmath>
#include <numbers>

namespace qor::frontend {

namespace {

constexpr double kButterworthDamping = std::numbers::sqrt2 / 2;  // Q = 1 / sqrt(2)
// The three-tap correction (a, 1 - 2a, a): 1 - 4a sin^2(x) against sin(x) / x, equal
// to the fourth power of x with a = 1/24.
constexpr float kCorrection = 1.0f / 24.0f;

float Level(std::uint8_t sample) {
  return static_cast<float>(sample - 128) * (1.0f / 128.0f);
}

}  // namespace

int OutputStage::Oversampling(int rate) {
  if (rate <= 0) return 1;
  return (kModelRate + rate - 1) / rate;
}

// The analog filter w^2 / (s^2 + 2 zeta w s + w^2) driven by an input held over each
// sample period T, sampled at the period's ends: with poles at -sigma +- j wd,
// r = exp(-sigma T), c = cos(wd T), n = (sigma / wd) sin(wd T), its samples follow
//   y[k] = (1 - r (c + n)) u[k-1] + (r^2 - r (c - n)) u[k-2] + 2 r c y[k-1] - r^2 y[k-2].
OutputStage::Filter OutputStage::Lowpass(double corner_hz, double sample_rate) {
  const double w = 2 * std::numbers::pi * corner_hz;
  const double sigma = kButterworthDamping * w;
  const double wd = w * std::sqrt(1 - kButterworthDamping * kButterworthDamping);
  const double t = 1 / sample_rate;
  const double r = std::exp(-sigma * t), c = std::cos(wd * t), n = sigma / wd * std::sin(wd * t);
  Filter f;
  f.b1 = 1 - r * (c + n);
  f.b2 = r * r - r * (c - n);
  f.a1 = -2 * r * c;
  f.a2 = r * r;
  return f;
}

void OutputStage::Configure(platform::AudioFormat format) {
  const bool same_samples = format.SameSamples(format_);
  const bool same_filter = format.lowpass_hz == format_.lowpass_hz;
  format_ = format;
  if (!same_samples) {
    oversampling_ = model_ ? Oversampling(format.rate) : 1;
    channels_ = {};
  }
  if (same_samples && same_filter) return;
  const bool was_filtered = filtered_;
  filtered_ = model_ && format.lowpass_hz > 0;
  if (filtered_) filter_ = Lowpass(format.lowpass_hz, format.ExactRate() * oversampling_);
  // A filter switched in mid-sound starts as if it had always been there, settled on the
  // level that holds now.
  if (filtered_ && !was_filtered && same_samples)
    for (Channel& ch : channels_) ch.u1 = ch.u2 = ch.y1 = ch.y2 = ch.c1;
}

void OutputStage::Process(platform::AudioFormat format, std::span<const std::uint8_t> in,
                          std::vector<float>& out) {
  if (format.rate <= 0 || format.channels < 1 || format.channels > 2) return;
  if (!(format == format_)) Configure(format);
  const auto channels = static_cast<std::size_t>(format.channels);
  const std::size_t frames = in.size() / channels;
  if (!model_) {
    const std::size_t first = out.size();
    out.resize(first + frames * channels);
    for (std::size_t i = 0; i < frames * channels; ++i) out[first + i] = Level(in[i]);
    return;
  }
  const std::size_t first = out.size();
  const auto m = static_cast<std::size_t>(oversampling_);
  out.resize(first + frames * channels * m);
  for (std::size_t c = 0; c < channels; ++c) {
    Channel& ch = channels_[c];
    float* o = out.data() + first + c;
    if (filtered_) {
      // Held over the card's sample, the input is the same for all m model samples.
      const double b1 = filter_.b1, b2 = filter_.b2, a1 = filter_.a1, a2 = filter_.a2;
      double u1 = ch.u1, u2 = ch.u2, y1 = ch.y1, y2 = ch.y2;
      for (std::size_t i = 0; i < frames; ++i) {
        const double u = Level(in[i * channels + c]);
        for (std::size_t k = 0; k < m; ++k, o += channels) {
          const double y = b1 * u1 + b2 * u2 - a1 * y1 - a2 * y2;
          u2 = u1;
          u1 = u;
          y2 = y1;
          y1 = y;
          *o = static_cast<float>(y);
        }
      }
      ch.u1 = u1;
      ch.u2 = u2;
      ch.y1 = y1;
      ch.y2 = y2;
      ch.c2 = ch.c1 = static_cast<float>(u1);
      continue;
    }
    // The correction (a, 1 - 2a, a), one model sample late: over a held level it differs
    // from the level only on the first two model samples after a step.
    float c1 = ch.c1, c2 = ch.c2;  // the last two model samples' levels
    for (std::size_t i = 0; i < frames; ++i) {
      const float u = Level(in[i * channels + c]);
      *o = kCorrection * (c2 + u) + (1 - 2 * kCorrection) * c1;
      o += channels;
      if (m == 1) {
        c2 = c1;
        c1 = u;
        continue;
      }
      *o = kCorrection * (c1 + u) + (1 - 2 * kCorrection) * u;
      o += channels;
      for (std::size_t k = 2; k < m; ++k, o += channels) *o = u;
      c2 = c1 = u;
    }
    ch.c1 = c1;
    ch.c2 = c2;
  }
}

void OutputStage::Finish(std::vector<float>& out) {
  if (Held() > 0)
    for (int c = 0; c < format_.channels; ++c) {
      const Channel& ch = channels_[static_cast<std::size_t>(c)];
      out.push_back(kCorrection * (ch.c2 + ch.c1) + (1 - 2 * kCorrection) * ch.c1);
    }
  format_ = {};
}

platform::Time OutputStage::Held() const {
  if (!model_ || filtered_ || format_.rate <= 0) return 0;
  return format_.FramePeriod() / oversampling_;
}

}  // namespace qor::frontend
