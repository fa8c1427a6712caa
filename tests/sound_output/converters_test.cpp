// Every converter keeps time: what it has given out and what it says it holds back add
// up to the input's time, chunk after chunk, across a change of the card's format and
// to the sound's end; and a steady level comes out as that level, whatever the output
// stage does on the way (a filter switched on or off in mid-sound makes no step).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "frontend/sound_output/host_converter.h"
#include "frontend/sound_output/output_stage.h"
#include "frontend/sound_output/stage_converter.h"

namespace qor::frontend {
namespace {

struct Kind {
  const char* name;
  std::function<std::unique_ptr<SoundConverter>()> make;
  // The output's rate for chunks of a format.
  std::function<double(platform::AudioFormat)> out_rate;
};

std::vector<Kind> Kinds() {
  auto host = [](SoundOutput mode, int rate) {
    return Kind{SoundOutputName(mode), [=] { return MakeHostConverter(mode, rate); },
                [=](platform::AudioFormat) { return double(rate); }};
  };
  auto stage = [](bool card) {
    return Kind{card ? "card's stage" : "clean stage",
                [=] { return std::make_unique<StageConverter>(card); },
                [=](platform::AudioFormat f) { return double(StageConverter(card).RateFor(f)); }};
  };
  return {host(SoundOutput::kCard, 48000), host(SoundOutput::kClean, 44100),
          host(SoundOutput::kLinear, 48000), stage(true), stage(false)};
}

double Seconds(platform::Time t) {
  return static_cast<double>(t) / platform::kPicosPerSecond;
}

TEST(SoundConverters, OutputAndWhatIsHeldBackAddUpToTheInputsTime) {
  // The Pro in stereo at 21739 Hz, its filter off, then on; then the 2.0-class card in
  // mono at 22222 Hz.
  const platform::AudioFormat formats[] = {{21739, 2, 0}, {21739, 2, 3200}, {22222, 1, 4800}};
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto converter = kind.make();
    std::vector<std::int16_t> out;
    double in_seconds = 0, out_seconds = 0;
    std::size_t counted = 0;  // stereo samples of `out` in out_seconds
    auto count = [&](platform::AudioFormat f) {
      out_seconds += static_cast<double>(out.size() / 2 - counted) / kind.out_rate(f);
      counted = out.size() / 2;
    };
    for (int part = 0; part < 3; ++part) {
      const platform::AudioFormat f = formats[part];
      const double tolerance = 1.5 / kind.out_rate(f);
      if (part > 0) {
        // Nothing but the new format: a new rate ends the sound before it, all of it.
        converter->Convert(f, std::vector<std::uint8_t>{}, out);
        count(formats[part - 1]);
        EXPECT_NEAR(out_seconds + Seconds(converter->Held()), in_seconds, tolerance);
        if (part == 2) {
          EXPECT_NEAR(out_seconds, in_seconds, tolerance);
        }
      }
      for (int i = 0; i < 300; ++i) {
        const std::size_t frames = 180 + static_cast<std::size_t>(i * 37 % 101);
        std::vector<std::uint8_t> in(frames * static_cast<std::size_t>(f.channels));
        for (std::size_t k = 0; k < in.size(); ++k) in[k] = static_cast<std::uint8_t>(k * 7);
        converter->Convert(f, in, out);
        in_seconds += static_cast<double>(frames) / f.rate;
        count(f);
        ASSERT_NEAR(out_seconds + Seconds(converter->Held()), in_seconds, tolerance)
            << "part " << part << ", chunk " << i;
      }
    }
    converter->Finish(out);
    count(formats[2]);
    EXPECT_NEAR(out_seconds, in_seconds, 1.5 / kind.out_rate(formats[2])) << "the end";
  }
}

TEST(SoundConverters, ASteadyLevelComesOutAsThatLevel) {
  // 192 of 255 is a level of 0.5; the filter switched on after 50 ms and off after 100.
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const auto converter = kind.make();
    std::vector<std::int16_t> out;
    for (int ms = 0; ms < 200; ms += 10) {
      const platform::AudioFormat f{20000, 2, ms >= 50 && ms < 100 ? 3200 : 0};
      const std::vector<std::uint8_t> in(400, 192);
      const std::size_t from = out.size();
      converter->Convert(f, in, out);
      if (ms < 30) continue;  // the resampler's filter has yet to fill
      for (std::size_t i = from; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 16384, 4) << ms << " ms, sample " << (i - from);
    }
  }
}

}  // namespace
}  // namespace qor::frontend
