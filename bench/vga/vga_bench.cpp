// The card's cost: a frame of the show's busiest kind of work (retrace waits, per-line
// register writes, palette uploads, memory writes) headless and with every frame drawn,
// reported as multiples of real time (one frame = 14.27 ms of machine time).
#include <benchmark/benchmark.h>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::platform {
namespace {

class CountingSink : public FrameSink {
 public:
  explicit CountingSink(bool pixels) : pixels_(pixels) {}
  bool WantsPixels(std::int64_t) override { return pixels_; }
  void OnFrame(const FrameView& f) override { sum_ += f.rgb.empty() ? 0 : f.rgb[1000]; }
  std::uint64_t sum_ = 0;

 private:
  bool pixels_;
};

// One frame as the main part makes it: wait for the retrace, 40 row-offset writes timed
// by blanking starts, a 522-byte palette upload, 320 bytes of scroller strip.
void ShowLikeFrame(Machine& m, int k) {
  m.WaitPort(0x3DA, 8, 8);
  m.WaitPort(0x3DA, 8, 0);
  m.OutW(0x3D4, static_cast<std::uint16_t>(0x0C | ((k & 0x7F) << 8)));
  m.Out(0x3C8, 64);
  for (int i = 0; i < 522; ++i) m.Out(0x3C9, static_cast<std::uint8_t>((i + k) & 63));
  for (int i = 0; i < 40; ++i) {
    m.WaitPort(0x3DA, 1, 0);
    m.WaitPort(0x3DA, 1, 1);
    m.OutW(0x3D4, static_cast<std::uint16_t>(0x13 | ((i & 1 ? 0 : 40) << 8)));
  }
  for (int i = 0; i < 320; ++i)
    m.mem().Write8(0xA000, static_cast<std::uint16_t>(k * 4 + i * 80),
                   static_cast<std::uint8_t>(i));
}

void RunFrames(benchmark::State& state, bool draw, std::uint8_t mode) {
  Machine m;
  CountingSink sink(draw);
  m.SetFrameSink(&sink);
  m.bios().SetVideoMode(mode);
  int k = 0;
  for (auto _ : state) ShowLikeFrame(m, k++);
  double machine_seconds = static_cast<double>(m.Now()) / kPicosPerSecond;
  state.counters["frames"] = static_cast<double>(state.iterations());
  state.counters["x_real_time"] =
      benchmark::Counter(machine_seconds, benchmark::Counter::kIsRate);  // machine s per host s
  benchmark::DoNotOptimize(sink.sum_);
}

void BM_HeadlessFrame(benchmark::State& state) {
  RunFrames(state, false, 0x13);
}
void BM_DrawnGraphicsFrame(benchmark::State& state) {
  RunFrames(state, true, 0x13);
}
void BM_DrawnTextFrame(benchmark::State& state) {
  RunFrames(state, true, 0x03);
}

BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnGraphicsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawnTextFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qor::platform

BENCHMARK_MAIN();
