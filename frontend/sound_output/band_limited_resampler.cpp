#include "frontend/sound_output/band_limited_resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qor::frontend {

namespace {

// 16 bits of precision (about 96 dB) for a card of 8; the default passband (91.3 % of
// the lower rate's half) and stopband (from that half on: nothing above it is kept).
constexpr unsigned long kQuality = SOXR_16_BITQ;
// Smaller transforms than libsoxr's defaults (2^10 and 2^17 points) hold back less sound
// at a time: at most 20 ms instead of 43 (measured at 21739 Hz to 48000 Hz), at a small
// cost (README, "The sound").
constexpr unsigned kLog2MinDft = 8, kLog2LargeDft = 10;
// Output samples asked for at a time, per channel.
constexpr std::size_t kOutBlock = 4096;

}  // namespace

BandLimitedResampler::BandLimitedResampler(bool card_model, int out_rate)
    : stage_(card_model), out_rate_(out_rate) {}

BandLimitedResampler::~BandLimitedResampler() {
  if (soxr_) soxr_delete(soxr_);
}

void BandLimitedResampler::Start(platform::AudioFormat format, std::vector<std::int16_t>& out) {
  Finish(out);  // the old sound's end, held back until now
  format_ = format;
  channels_ = format.channels;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(kQuality, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.log2_min_dft_size = kLog2MinDft;
  runtime.log2_large_dft_size = kLog2LargeDft;
  soxr_error_t error = nullptr;
  // At the card's exact rate: its ratio to the host's is then a simple fraction (276/125
  // from 21739.13 Hz to 48000), which libsoxr resamples with fewer sums than another.
  soxr_ = soxr_create(stage_.ExactRateFor(format), out_rate_, static_cast<unsigned>(channels_),
                      &error, &io, &quality, &runtime);
  if (error) {
    soxr_ = nullptr;
    throw std::runtime_error(std::string("the sound's resampler: ") + error);
  }
}

void BandLimitedResampler::Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
                                   std::vector<std::int16_t>& out) {
  if (format.rate <= 0 || format.channels < 1 || format.channels > 2) return;
  if (!soxr_ || !format.SameSamples(format_)) Start(format, out);
  format_ = format;
  staged_.clear();
  stage_.Process(format, in, staged_);
  if (staged_.empty()) return;
  Resample(staged_.data(), staged_.size() / static_cast<std::size_t>(channels_), out);
}

void BandLimitedResampler::Resample(const float* levels, std::size_t frames,
                                    std::vector<std::int16_t>& out) {
  const auto channels = static_cast<std::size_t>(channels_);
  resampled_.resize(kOutBlock * channels);
  // Until the input is taken; at the end (no input), until nothing more comes.
  for (;;) {
    std::size_t taken = 0, made = 0;
    soxr_process(soxr_, levels, frames, &taken, resampled_.data(), kOutBlock, &made);
    const std::size_t first = out.size();
    out.resize(first + 2 * made);
    for (std::size_t i = 0; i < made; ++i) {
      out[first + 2 * i] = HostSample(resampled_[i * channels]);
      out[first + 2 * i + 1] = HostSample(resampled_[i * channels + channels - 1]);
    }
    if (levels) {
      levels += taken * channels;
      frames -= taken;
      if (frames == 0 && made < kOutBlock) return;
    } else if (made == 0) {
      return;
    }
  }
}

void BandLimitedResampler::Finish(std::vector<std::int16_t>& out) {
  if (!soxr_) return;
  staged_.clear();
  stage_.Finish(staged_);
  if (!staged_.empty())
    Resample(staged_.data(), staged_.size() / static_cast<std::size_t>(channels_), out);
  Resample(nullptr, 0, out);
  soxr_delete(soxr_);
  soxr_ = nullptr;
}

platform::Time BandLimitedResampler::Held() const {
  if (!soxr_) return 0;
  const double seconds = soxr_delay(soxr_) / out_rate_;
  return static_cast<platform::Time>(std::llround(seconds * platform::kPicosPerSecond)) +
         stage_.Held();
}

}  // namespace qor::frontend
