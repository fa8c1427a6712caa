// Mixer throughput with four channels playing, mono and stereo, and a whole-song render
// through `--render-module` in multiples of real time.
#include <benchmark/benchmark.h>

#include <chrono>

#include "frontend/render_module.h"
#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

// Four long looping instruments and a pattern that starts a note on every channel each
// row, with effects that keep the sequencer busy.
ModuleWriter Busy() {
  ModuleWriter w;
  for (int i = 0; i < 4; ++i) {
    auto& s = w.samples[i];
    s.words = 8000;
    s.volume = 48;
    s.repeat_start = 1000;
    s.repeat_length = 6000;
    for (int k = 0; k < 16000; ++k)
      s.data.push_back(static_cast<std::uint8_t>((k * (i + 3)) & 0xFF));
  }
  const std::uint16_t periods[] = {428, 360, 285, 214};
  const std::uint8_t commands[] = {0x0, 0x4, 0xA, 0x3};
  for (int row = 0; row < 64; ++row) {
    for (int c = 1; c <= 4; ++c) {
      w.Set(0, row, c,
            Note{periods[(row + c) % 4], static_cast<std::uint8_t>(c), commands[c - 1], 0x37});
    }
  }
  return w;
}

void MixerThroughput(benchmark::State& state, bool stereo) {
  PlayerRig rig;
  if (rig.Load(Busy(), 22050, stereo) != 0) {
    state.SkipWithError("module not loaded");
    return;
  }
  rig.Mix(4000);  // all four channels sounding
  auto& pl = rig.program->player;
  const auto count = static_cast<std::uint16_t>(pl.MixLength / (stereo ? 2 : 1));
  for (auto _ : state) {
    pl.OutPos = pl.BufferOffset[0];
    pl.OutEnd = static_cast<std::uint16_t>(pl.OutPos + pl.MixLength);
    pl.BufferFull = 0;
    pl.CallMixerHook(count);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_MixMono(benchmark::State& state) {
  MixerThroughput(state, false);
}
void BM_MixStereo(benchmark::State& state) {
  MixerThroughput(state, true);
}
BENCHMARK(BM_MixMono);
BENCHMARK(BM_MixStereo);

void BM_RenderModuleThreeMinutes(benchmark::State& state) {
  PlayerRig rig;
  rig.WriteFile("SONG.MOD", Busy().Bytes());
  const auto file = (rig.dir.path() / "SONG.MOD").string();
  const auto out = (rig.dir.path() / "OUT.WAV").string();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc =
        frontend::RenderModuleMain({file, "--rate", "22000", "--seconds", "180", "-o", out});
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError("render failed");
  }
  state.counters["times_real_time"] = 180.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_RenderModuleThreeMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qor::testing

BENCHMARK_MAIN();
