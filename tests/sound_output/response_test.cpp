// What each way of --sound-output makes of the card: pure tones played by the card as a
// program plays them, through each converter to 48000 Hz, measured in the output against
// the figures of each way's model, within 1 dB:
//   card    the hold's sin(x)/x at the card's rate times the model's filter (a
//           second-order Butterworth at the corner the card reports), for the tone and
//           for its image at the card's rate less the tone;
//   clean   the tone as it is, the image at least 70 dB under it;
//   linear  a straight line's sin(x)/x squared, for the tone and the image.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "frontend/sound_output/host_converter.h"
#include "testkit/card_tone.h"

namespace qor::frontend {
namespace {

constexpr int kOutRate = 48000;
constexpr int kAmplitude = 100;  // of the card's 127

// The model's level of a tone of `hz` at a card rate of `rate` (linear: the amplitude of
// 1 at the input).
double ModelLevel(SoundOutput mode, double hz, double rate, int corner) {
  switch (mode) {
    case SoundOutput::kCard:
      return testkit::HeldAndFilteredLevel(hz, rate, corner);
    case SoundOutput::kClean:
      return 1;
    case SoundOutput::kLinear:
      return testkit::StraightLinesLevel(hz, rate);
  }
  return 0;
}

double Db(double level) {
  return 20 * std::log10(std::max(level, 1e-12));
}

struct Measured {
  double tone_db, image_db;  // against the card's amplitude
  int rate, corner;
};

// The tone through the card and the converter, measured in the left channel from 0.2 s to
// 1.0 s (the block began at the machine's start and lasts 1.2 s).
Measured Measure(const testkit::CardSetup& card, SoundOutput mode, double hz) {
  const auto chunks = testkit::PlayTone(card, hz, 1.2, kAmplitude);
  EXPECT_FALSE(chunks.empty());
  const platform::AudioFormat format = chunks.empty() ? platform::AudioFormat{} : chunks[0].format;
  const auto converter = MakeHostConverter(mode, kOutRate);
  std::vector<std::int16_t> out;
  for (const auto& chunk : chunks) {
    EXPECT_EQ(chunk.format, format);
    converter->Convert(chunk.format, chunk.samples, out);
  }
  std::vector<double> left;
  for (std::size_t i = kOutRate / 5 * 2; i < std::min(out.size(), std::size_t{kOutRate} * 2);
       i += 2)
    left.push_back(out[i] / 32768.0);
  const double input = kAmplitude / 128.0;
  return {Db(testkit::ToneLevel(left, kOutRate, hz) / input),
          Db(testkit::ToneLevel(left, kOutRate, format.rate - hz) / input), format.rate,
          format.lowpass_hz};
}

struct Card {
  const char* name;
  testkit::CardSetup setup;
  int corner;  // the filter the card should report
};

const Card kCards[] = {
    // The intro's own case: the Pro in stereo at 21739 Hz, its filter off.
    {"Pro, filter off", {platform::BlasterModel::kPro, true, true, 0xE9}, 0},
    {"Pro, filter on", {platform::BlasterModel::kPro, true, false, 0xE9}, 3200},
    {"2.0", {platform::BlasterModel::kSb2, false, false, 0xD3}, 4800},
    {"16", {platform::BlasterModel::kSb16, false, false, 0xD3}, 11111},
};

// Tones from 100 Hz to 10 kHz; images above 21.5 kHz lie where the resampler's own
// filter begins to fall towards 24 kHz, and are not compared.
const double kTones[] = {100, 300, 1000, 3000, 5000, 8000, 10000};

TEST(SoundOutputResponse, EachModeMeetsItsModelAtTonesAndImages) {
  for (const Card& card : kCards) {
    for (SoundOutput mode : {SoundOutput::kCard, SoundOutput::kClean, SoundOutput::kLinear}) {
      for (double hz : kTones) {
        SCOPED_TRACE(testing::Message()
                     << card.name << ", " << SoundOutputName(mode) << ", " << hz << " Hz");
        const Measured m = Measure(card.setup, mode, hz);
        ASSERT_EQ(m.corner, card.corner) << "the filter the card reports";
        EXPECT_NEAR(m.tone_db, Db(ModelLevel(mode, hz, m.rate, m.corner)), 1.0);
        const double image_hz = m.rate - hz;
        if (mode == SoundOutput::kClean) {
          EXPECT_LT(m.image_db - m.tone_db, -70);
        } else if (image_hz < 21500) {
          EXPECT_NEAR(m.image_db, Db(ModelLevel(mode, image_hz, m.rate, m.corner)), 1.0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qor::frontend
