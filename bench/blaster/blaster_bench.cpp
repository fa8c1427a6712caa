#include <benchmark/benchmark.h>

#include <memory>

#include "control/program.h"
#include "platform/blaster.h"
#include "platform/dma.h"
#include "platform/machine.h"
#include "testkit/program_rig.h"

namespace qor {
namespace {

using platform::Machine;
using platform::Time;

class CountingSink : public platform::AudioSink {
 public:
  void OnAudio(Time, platform::AudioFormat, std::span<const std::uint8_t> s) override {
    bytes += s.size();
  }
  std::size_t bytes = 0;
};

void Dsp(Machine& m, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    m.WaitPort(0x22C, 0x80, 0);
    m.Out(0x22C, b);
  }
}

// Starts a block of `length` + 1 bytes from `physical` by high-speed single-cycle DMA.
void StartBlock(Machine& m, std::uint32_t physical, std::uint16_t length) {
  m.Out(0x0A, 5);
  m.Out(0x0C, 0);
  m.Out(0x0B, 0x49);
  m.Out(0x02, static_cast<std::uint8_t>(physical));
  m.Out(0x02, static_cast<std::uint8_t>(physical >> 8));
  m.Out(0x83, static_cast<std::uint8_t>(physical >> 16));
  m.Out(0x03, static_cast<std::uint8_t>(length));
  m.Out(0x03, static_cast<std::uint8_t>(length >> 8));
  m.Out(0x0A, 1);
  Dsp(m, {0x48, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0x91});
}

// The card alone: blocks of 14000 bytes from two buffers, each started by the card's
// interrupt, the main program idling in between. Arg 0: stereo.
void BM_CardPlayback(benchmark::State& state) {
  const bool stereo = state.range(0) != 0;
  platform::MachineConfig config;
  Machine m(config);
  CountingSink sink;
  m.SetAudioSink(&sink);
  int block = 0;
  m.SetVectorRaw(15, m.RegisterHandler([&] {
    m.In(0x22E);
    StartBlock(m, (++block % 2) ? 0x30000 : 0x20000, 13998);
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, static_cast<std::uint8_t>(m.In(0x21) & 0x7F));
  m.Out(0x226, 1);
  m.Out(0x226, 0);
  m.Out(0x224, 0x0E);
  m.Out(0x225, stereo ? 0x22 : 0x20);
  m.Spend(platform::Millis(1));
  Dsp(m, {0xD1, 0x40, stereo ? std::uint8_t{0xE9} : std::uint8_t{0xD3}});
  StartBlock(m, 0x20000, 13998);
  const Time start = m.Now();
  for (auto _ : state) m.Spend(platform::Seconds(1));
  const double emulated = static_cast<double>(m.Now() - start) / 1e12;
  state.counters["emulated_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(sink.bytes);
}
BENCHMARK(BM_CardPlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A module whose four channels all play a looping sample.
std::vector<std::uint8_t> FourChannelSong() {
  constexpr std::uint16_t kWords = 2000;
  std::vector<std::uint8_t> f(1084 + 1024, 0);
  std::uint8_t* header = &f[20];
  header[22] = kWords >> 8;
  header[23] = kWords & 0xFF;
  header[25] = 64;
  header[28] = kWords >> 8;
  header[29] = kWords & 0xFF;
  f[950] = 1;
  std::copy_n("M.K.", 4, &f[1080]);
  const std::uint16_t periods[4] = {428, 320, 285, 214};
  for (int ch = 0; ch < 4; ++ch) {
    std::uint8_t* n = &f[1084 + ch * 4];
    n[0] = static_cast<std::uint8_t>(periods[ch] >> 8);
    n[1] = static_cast<std::uint8_t>(periods[ch]);
    n[2] = 0x10;
  }
  for (int i = 0; i < 2 * kWords; ++i) f.push_back(static_cast<std::uint8_t>((i * 7) % 256 - 128));
  return f;
}

// The whole music path as the show drives it: ServiceMusic once per 1/70 s frame with
// the show's budget, at 22000 Hz. Arg 0: stereo (Pro) or mono (2.0 card).
void BM_MusicPlayback(benchmark::State& state) {
  const bool stereo = state.range(0) != 0;
  platform::MachineConfig config;
  config.blaster.model = stereo ? platform::BlasterModel::kPro : platform::BlasterModel::kSb2;
  testkit::ProgramRig rig(config);
  rig.WriteFile("SONG.MOD", FourChannelSong());
  Machine& m = *rig.machine;
  auto& p = rig.program;
  p->player.PlayerInit();
  constexpr std::uint16_t kRate = 22000;
  p->music.StartMusic("SONG", kRate, 7);
  p->music.MixBudget = 32000;
  p->music.ServiceMusic();
  const Time start = m.Now();
  for (auto _ : state) {
    for (int frame = 0; frame < 70; ++frame) {
      m.Spend(platform::kPicosPerSecond / 70);
      p->music.MixBudget = kRate / 70 + 10;
      p->music.ServiceMusic();
    }
  }
  const double emulated = static_cast<double>(m.Now() - start) / 1e12;
  state.counters["emulated_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MusicPlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qor

BENCHMARK_MAIN();
