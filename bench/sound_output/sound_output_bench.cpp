// What each way of --sound-output costs per second of sound: the card's output of a
// second (in chunks of 10 ms, as the card hands it out) made into 48000 Hz stereo, for
// the intro's own case (the Pro in stereo at 21739 Hz, its filter off) and a filtered
// mono card (the 2.0-class card at 22222 Hz); the page's output stage alone beside them.
//
//   bench_sound_output [benchmark flags]
//   bench_sound_output --response   the measured response of each way beside its model,
//                                   as the README's table
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "frontend/sound_output/host_converter.h"
#include "frontend/sound_output/stage_converter.h"
#include "testkit/card_tone.h"

namespace qor::frontend {
namespace {

const testkit::CardSetup kPro{platform::BlasterModel::kPro, true, true, 0xE9};
const testkit::CardSetup kSb2{platform::BlasterModel::kSb2, false, false, 0xD3};

// A second of the card's output: two tones and their sum's overtones, not silence.
std::vector<testkit::CardChunk> OneSecond(const testkit::CardSetup& card) {
  return testkit::PlayTone(card, 440, 1.0, 90);
}

void Convert(benchmark::State& state, const testkit::CardSetup& card,
             std::unique_ptr<SoundConverter> (*make)()) {
  const auto chunks = OneSecond(card);
  auto converter = make();
  std::vector<std::int16_t> out;
  for (auto _ : state) {
    for (const auto& chunk : chunks) {
      out.clear();
      converter->Convert(chunk.format, chunk.samples, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

std::unique_ptr<SoundConverter> Card() {
  return MakeHostConverter(SoundOutput::kCard, 48000);
}
std::unique_ptr<SoundConverter> Clean() {
  return MakeHostConverter(SoundOutput::kClean, 48000);
}
std::unique_ptr<SoundConverter> Linear() {
  return MakeHostConverter(SoundOutput::kLinear, 48000);
}
std::unique_ptr<SoundConverter> PageCard() {
  return std::make_unique<StageConverter>(true);
}

void BM_ProStereo_Linear(benchmark::State& s) {
  Convert(s, kPro, Linear);
}
void BM_ProStereo_Clean(benchmark::State& s) {
  Convert(s, kPro, Clean);
}
void BM_ProStereo_Card(benchmark::State& s) {
  Convert(s, kPro, Card);
}
void BM_ProStereo_PageCardStage(benchmark::State& s) {
  Convert(s, kPro, PageCard);
}
void BM_Sb2Mono_Linear(benchmark::State& s) {
  Convert(s, kSb2, Linear);
}
void BM_Sb2Mono_Clean(benchmark::State& s) {
  Convert(s, kSb2, Clean);
}
void BM_Sb2Mono_Card(benchmark::State& s) {
  Convert(s, kSb2, Card);
}
BENCHMARK(BM_ProStereo_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProStereo_Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProStereo_Card)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProStereo_PageCardStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sb2Mono_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sb2Mono_Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sb2Mono_Card)->Unit(benchmark::kMillisecond);

// --response: tones of 100 Hz to 10 kHz through the card and each way, measured in the
// output from 0.2 s to 1.0 s, beside the model's figures (dB against the card's level).
double Db(double v) {
  return 20 * std::log10(std::max(v, 1e-12));
}

void PrintResponse() {
  struct Card {
    const char* name;
    testkit::CardSetup setup;
  } cards[] = {{"Pro, filter off (the intro)", kPro},
               {"Pro, filter on", {platform::BlasterModel::kPro, true, false, 0xE9}},
               {"2.0-class", kSb2},
               {"later card (16)", {platform::BlasterModel::kSb16, false, false, 0xD3}}};
  const double tones[] = {100, 1000, 3000, 5000, 8000, 10000};
  for (const Card& card : cards) {
    std::printf(
        "\n%s:\n\n| Tone | card | model | image | model | clean | image | linear | model "
        "| image | model |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
        card.name);
    for (double hz : tones) {
      const auto chunks = testkit::PlayTone(card.setup, hz, 1.2, 100);
      const platform::AudioFormat f = chunks.front().format;
      const double image = f.rate - hz;
      std::printf("| %g Hz (image %.0f) ", hz, image);
      for (SoundOutput mode : {SoundOutput::kCard, SoundOutput::kClean, SoundOutput::kLinear}) {
        const auto converter = MakeHostConverter(mode, 48000);
        std::vector<std::int16_t> out;
        for (const auto& c : chunks) converter->Convert(c.format, c.samples, out);
        std::vector<double> left;
        for (std::size_t i = 48000 / 5 * 2; i < 48000 * 2 && i < out.size(); i += 2)
          left.push_back(out[i] / 32768.0);
        const double in = 100 / 128.0;
        const double tone_db = Db(testkit::ToneLevel(left, 48000, hz) / in);
        const double image_db = Db(testkit::ToneLevel(left, 48000, image) / in);
        if (mode == SoundOutput::kClean) {
          std::printf("| %.2f | %.0f ", tone_db, image_db);
          continue;
        }
        const bool card_mode = mode == SoundOutput::kCard;
        auto model = [&](double at) {
          return Db(card_mode ? testkit::HeldAndFilteredLevel(at, f.rate, f.lowpass_hz)
                              : testkit::StraightLinesLevel(at, f.rate));
        };
        std::printf("| %.2f | %.2f | %.1f | %.1f ", tone_db, model(hz), image_db, model(image));
      }
      std::printf("|\n");
    }
  }
}

}  // namespace
}  // namespace qor::frontend

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--response") == 0) {
      qor::frontend::PrintResponse();
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
