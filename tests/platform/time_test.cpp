#include "platform/time.h"

#include <gtest/gtest.h>

#include <random>

namespace qor::platform {
namespace {

// The scaled conversions against the wide products they replace, on the fractions the
// clocks use and at the values where rounding turns: multiples of the denominator, one
// either side, and random values over the whole range whose result fits.
TEST(Time, ScalingIsExactForTheClocksFractions) {
  struct Fraction {
    std::int64_t num, den;
  };
  const Fraction fractions[] = {{kPitPerPicoNum, kPitPerPicoDen},
                                {kPitPerPicoDen, kPitPerPicoNum},
                                {1007, 40'000'000},
                                {40'000'000, 1007}};
  std::mt19937_64 random(7);
  for (const Fraction& f : fractions) {
    ASSERT_TRUE(ScalesExactly(f.num, f.den));
    std::vector<std::int64_t> values = {0, 1, f.den - 1, f.den, f.den + 1, 3 * f.den - 1};
    const std::int64_t top = f.num > f.den ? INT64_MAX / (f.num / f.den + 1) : INT64_MAX;
    for (int i = 0; i < 2000; ++i)
      values.push_back(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(top)));
    for (std::int64_t v : values) {
      const Wide wide = static_cast<Wide>(v) * f.num;
      EXPECT_EQ(ScaleDown(v, f.num, f.den), static_cast<std::int64_t>(wide / f.den)) << v;
      EXPECT_EQ(ScaleUp(v, f.num, f.den), static_cast<std::int64_t>((wide + f.den - 1) / f.den))
          << v;
    }
  }
  EXPECT_FALSE(ScalesExactly(INT64_MAX / 2, 4));
}

}  // namespace
}  // namespace qor::platform
