// The card's analog output, as a listener heard it: the DAC holds each sample for its
// whole period (a zero-order hold), and the card's low-pass filter, where it has one,
// smooths the steps (platform::AudioFormat::lowpass_hz: a second-order Butterworth
// filter). The steps' spectrum is the card's samples' spectrum repeated about every
// multiple of the card's rate, weighted by sin(x)/x of the hold and by the filter: the
// images above half the card's rate that a listener heard, which reach well into the
// host's band (a 5 kHz tone at 21739 Hz has one at 16.7 kHz).
//
// The model runs at a whole multiple of the card's rate (at least kModelRate), so that
// it carries those images up to the host's band (half of 48 kHz) for a band-limited
// resampler to take to the host's rate. Each sample is held for that many model samples;
// the filter is computed exactly for a held input (its step-invariant form at the model's
// sample period: the output equals the analog filter's output at each model sample).
// Sampling the held steps at a finite rate makes their high frequencies louder than the
// continuous hold by 1 / sinc(pi f / model rate) (0.5 dB at 16.7 kHz for a model rate of
// 87 kHz); where no filter follows, a three-tap correction takes that off to within
// 0.1 dB up to 22 kHz. After a filter, what the sampling adds is 35 dB or more under the
// images, and the model is taken as it is.
//
// Without the card's model (`clean`) the stage passes the samples on at the card's rate
// as they are: levels, the steps neither held nor filtered.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sinks.h"
#include "platform/time.h"

namespace qor::frontend {

class OutputStage {
 public:
  static constexpr int kModelRate = 80000;

  // `model`: hold and filter as the card's analog output; otherwise the samples alone.
  explicit OutputStage(bool model) : model_(model) {}

  // Model samples per card sample for a card playing at `rate`.
  static int Oversampling(int rate);
  // The stage's output rate for chunks of `format`, to the nearest whole hertz, and exactly.
  int RateFor(platform::AudioFormat format) const {
    return model_ ? format.rate * Oversampling(format.rate) : format.rate;
  }
  double ExactRateFor(platform::AudioFormat format) const {
    return format.ExactRate() * (model_ ? Oversampling(format.rate) : 1);
  }

  // Appends the output for `in` (unsigned 8-bit, interleaved when stereo) to `out`, as
  // levels from -1 to 1 at RateFor(format), interleaved like the input. A new layout (rate,
  // channels) starts afresh (Finish gives out the old one's end); a new filter takes over
  // where the old one was.
  void Process(platform::AudioFormat format, std::span<const std::uint8_t> in,
               std::vector<float>& out);
  // The correction's delay: one model sample where it runs.
  platform::Time Held() const;
  // That model sample, as if the last level went on; the next chunk starts afresh.
  void Finish(std::vector<float>& out);

 private:
  struct Filter {
    double b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // y[n] = b1 u[n-1] + b2 u[n-2] - a1 y[n-1] - a2 y[n-2]
  };
  struct Channel {
    double u1 = 0, u2 = 0, y1 = 0, y2 = 0;  // the filter's last inputs and outputs
    float c1 = 0, c2 = 0;                   // the correction's last two inputs
  };
  static Filter Lowpass(double corner_hz, double sample_rate);
  void Configure(platform::AudioFormat format);

  bool model_;
  platform::AudioFormat format_{};
  int oversampling_ = 1;
  bool filtered_ = false;
  Filter filter_;
  std::array<Channel, 2> channels_{};
};

}  // namespace qor::frontend
