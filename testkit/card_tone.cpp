#include "testkit/card_tone.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/blaster.h"
#include "platform/machine.h"

namespace qor::testkit {

namespace {

constexpr std::uint16_t kBase = 0x220;
constexpr std::uint32_t kBuffer = 0x20000;  // a 64 KB page of its own

void Dsp(platform::Machine& m, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    m.WaitPort(kBase + 0x0C, 0x80, 0);
    m.Out(kBase + 0x0C, b);
  }
}

class Chunks : public platform::AudioSink {
 public:
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override {
    chunks.push_back({start, format, {samples.begin(), samples.end()}});
  }
  std::vector<CardChunk> chunks;
};

}  // namespace

std::vector<CardChunk> PlayTone(const CardSetup& card, double hz, double seconds, int amplitude) {
  platform::MachineConfig config;
  config.blaster = platform::BlasterConfig{card.model, kBase, 7};
  platform::Machine m(config);
  Chunks out;
  m.SetAudioSink(&out);

  m.Out(kBase + 6, 1);
  m.Spend(platform::Micros(5));
  m.Out(kBase + 6, 0);
  m.Spend(platform::Micros(100));
  m.In(kBase + 0x0A);  // the reset's answer
  m.Out(kBase + 4, 0x0E);
  m.Out(kBase + 5,
        static_cast<std::uint8_t>((card.stereo ? 0x02 : 0) | (card.filter_off ? 0x20 : 0)));

  const int channels = card.stereo ? 2 : 1;
  const double frame_rate = 1e6 / (256 - card.time_constant) / channels;
  const auto frames = static_cast<std::size_t>(seconds * frame_rate);
  const std::size_t bytes = frames * static_cast<std::size_t>(channels);
  if (bytes < 2 || bytes > 0x10000) throw std::invalid_argument("the tone needs one DMA block");
  std::uint8_t* ram = m.mem().Ram() + kBuffer;
  for (std::size_t i = 0; i < frames; ++i) {
    const double v =
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / frame_rate);
    for (int c = 0; c < channels; ++c)
      ram[i * channels + c] = static_cast<std::uint8_t>(128 + std::lround(v));
  }
  const auto count = static_cast<std::uint16_t>(bytes - 1);
  m.Out(0x0A, 5);
  m.Out(0x0C, 0);
  m.Out(0x0B, 0x49);  // single cycle, memory to device, channel 1
  m.Out(0x02, static_cast<std::uint8_t>(kBuffer));
  m.Out(0x02, static_cast<std::uint8_t>(kBuffer >> 8));
  m.Out(0x83, static_cast<std::uint8_t>(kBuffer >> 16));
  m.Out(0x03, static_cast<std::uint8_t>(count));
  m.Out(0x03, static_cast<std::uint8_t>(count >> 8));
  m.Out(0x0A, 1);
  const auto lo = static_cast<std::uint8_t>(count), hi = static_cast<std::uint8_t>(count >> 8);
  Dsp(m, {0xD1, 0x40, card.time_constant});
  if (card.model == platform::BlasterModel::kSb2)
    Dsp(m, {0x14, lo, hi});
  else
    Dsp(m, {0x48, lo, hi, 0x91});
  m.Spend(platform::Seconds(seconds + 0.05));
  m.blaster().FlushAudio();
  m.SetAudioSink(nullptr);
  return std::move(out.chunks);
}

namespace {
double Sinc(double x) {
  return x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}
}  // namespace

double HeldAndFilteredLevel(double hz, double rate, int corner) {
  const double filter = corner > 0 ? 1 / std::sqrt(1 + std::pow(hz / corner, 4)) : 1;
  return std::abs(Sinc(hz / rate)) * filter;
}

double StraightLinesLevel(double hz, double rate) {
  return Sinc(hz / rate) * Sinc(hz / rate);
}

double ToneLevel(std::span<const double> samples, double rate, double hz) {
  const std::size_t n = samples.size();
  if (n < 2) return 0;
  double re = 0, im = 0, sum = 0;
  const double step = 2 * std::numbers::pi / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = step * static_cast<double>(i);
    const double w =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += w * samples[i] * std::cos(phase);
    im += w * samples[i] * std::sin(phase);
    sum += w;
  }
  return 2 * std::hypot(re, im) / sum;
}

}  // namespace qor::testkit
