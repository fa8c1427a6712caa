// The generator's voices and drum envelopes: detuned copies lie evenly either side of the
// true pitch at the strength asked, and a drum with an attack starts from silence.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "tools/music/instruments.h"
#include "tools/music/measure.h"

namespace qor::music {
namespace {

// The strength of the partial that makes `cycles` whole cycles in the loop.
double Partial(const SampleData& s, int cycles) {
  std::complex<double> sum = 0;
  const std::size_t n = s.loop_length;
  for (std::size_t i = 0; i < n; ++i)
    sum += static_cast<double>(s.bytes[s.loop_start + i]) *
           std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(cycles) *
                               static_cast<double>(i) / static_cast<double>(n));
  return std::abs(sum);
}

TEST(Synth, DetunedVoicesLieEitherSideOfThePitchAtTheirStrength) {
  // 2048 bytes of 32-byte cycles: the pitch is 64 cycles, the copies 63 and 65.
  Faults faults;
  const InstrumentSet set = ReadInstruments(
      "01 lead tone length=2600 loop=2048 cycle=32 wave=sine voices=3 detune=1 outer=0.5\n",
      "i.txt", faults);
  ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
  const SampleData& s = set.Find(1)->sample;
  const double centre = Partial(s, 64);
  EXPECT_NEAR(Partial(s, 63) / centre, 0.5, 0.02);
  EXPECT_NEAR(Partial(s, 65) / centre, 0.5, 0.02);
  EXPECT_LT(Partial(s, 62) / centre, 0.02);
  EXPECT_LT(Partial(s, 66) / centre, 0.02);
}

TEST(Synth, DrumWithAnAttackStartsFromSilence) {
  Faults faults;
  const InstrumentSet set = ReadInstruments(
      "01 sharp kick length=1200 from=2400 to=180 sweep=0.03 decay=0.07 click=0\n"
      "02 soft kick length=1200 from=2400 to=180 sweep=0.03 attack=0.003 decay=0.07 click=0\n",
      "i.txt", faults);
  ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
  auto first_step = [&](int number) {
    const auto& b = set.Find(number)->sample.bytes;
    return std::max(std::abs(int{b[0]}), std::abs(b[1] - b[0]));
  };
  EXPECT_GT(first_step(1), 90);  // straight in at a high pitch: a click
  EXPECT_LT(first_step(2), 30);
}

TEST(Measure, BandSharesFindEachToneInItsBand) {
  struct Case {
    double hz;
    int band;
  };
  for (const Case& c : {Case{80, 0}, Case{300, 1}, Case{1000, 2}, Case{3000, 3}, Case{6000, 4}}) {
    std::vector<double> tone(22000);
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.5 * std::sin(2 * std::numbers::pi * c.hz * static_cast<double>(i) / 22000);
    const std::vector<double> shares = BandShares(tone, 22000);
    ASSERT_EQ(shares.size(), static_cast<std::size_t>(BandCount));
    EXPECT_GT(shares[static_cast<std::size_t>(c.band)], 0.99) << c.hz << " Hz";
  }
}

}  // namespace
}  // namespace qor::music
