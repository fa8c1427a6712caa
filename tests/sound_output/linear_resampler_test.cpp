#include "frontend/sound_output/linear_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qor::frontend {
namespace {

// Over many chunks the output holds as much time as the input, to a sample, at the
// card's rates (time constants give rates such as 22222 and 11111 Hz) and the usual ones.
TEST(LinearResampler, OutputKeepsTheInputsLengthInTime) {
  struct Case {
    int rate, channels, out_rate;
  };
  for (Case c : {Case{22222, 1, 48000}, Case{22222, 2, 48000}, Case{11111, 1, 48000},
                 Case{21739, 2, 44100}, Case{44100, 1, 48000}, Case{48000, 2, 48000}}) {
    LinearResampler r(c.out_rate);
    std::vector<std::int16_t> out;
    // Chunks of uneven length, as the card's output arrives.
    std::int64_t frames_in = 0;
    for (int i = 0; i < 2000; ++i) {
      std::size_t frames = 200 + static_cast<std::size_t>(i * 37 % 101);
      std::vector<std::uint8_t> in(frames * static_cast<std::size_t>(c.channels), 128);
      r.Convert({c.rate, c.channels}, in, out);
      frames_in += static_cast<std::int64_t>(frames);
    }
    double expected = static_cast<double>(frames_in) * c.out_rate / c.rate;
    // The last input sample waits for the next chunk.
    double pending = static_cast<double>(c.out_rate) / c.rate;
    EXPECT_NEAR(static_cast<double>(out.size() / 2), expected - pending, 1.0)
        << c.rate << " Hz, " << c.channels << " channels";
  }
}

// Unsigned 8-bit becomes signed 16-bit; mono goes to both sides, stereo keeps its sides,
// and between two input samples the output lies on the line that joins them.
TEST(LinearResampler, ConvertsLevelsAndInterpolates) {
  LinearResampler stereo(8000);
  std::vector<std::int16_t> out;
  // An output sample goes out once the input after it is known.
  stereo.Convert({8000, 2}, std::vector<std::uint8_t>{255, 0, 128, 64, 0, 0}, out);
  EXPECT_EQ(out, (std::vector<std::int16_t>{127 * 256, -128 * 256, 0, -64 * 256}));

  LinearResampler up(16000);
  out.clear();
  up.Convert({8000, 1}, std::vector<std::uint8_t>{128, 160, 192}, out);
  // Two outputs per input: on each input sample and halfway to the next; mono on both
  // sides.
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 16 * 256, 16 * 256, 32 * 256, 32 * 256, 48 * 256,
                                            48 * 256}));
}

}  // namespace
}  // namespace qor::frontend
