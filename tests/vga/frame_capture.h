// Test helpers: a frame sink that keeps every drawn frame, and beam positioning.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"

namespace qor::vgatest {

using platform::FrameView;
using platform::Machine;
using platform::Time;
using platform::Vga;

struct Frame {
  int width = 0;
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint8_t> repeats;
  std::vector<std::uint8_t> unchanged;
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

class FrameCapture : public platform::FrameSink {
 public:
  bool WantsPixels(std::int64_t) override { return true; }
  void OnFrame(const FrameView& f) override {
    numbers.push_back(f.number);
    if (!f.rgb.empty())
      frames[f.number] = Frame{f.width,
                               {f.rgb.begin(), f.rgb.end()},
                               {f.repeats.begin(), f.repeats.end()},
                               {f.unchanged.begin(), f.unchanged.end()}};
  }
  std::vector<std::int64_t> numbers;
  std::map<std::int64_t, Frame> frames;
};

// Moves the clock to dot `dot` of line `line` of frame `frame`.
inline void RunTo(Machine& m, std::int64_t frame, int line, int dot = 0) {
  m.sched().AdvanceTo(Vga::TimeOfDot(frame * Vga::kFrameDots + line * Vga::kDotsPerLine + dot));
}

// Runs until frame `frame` has been handed to the sink.
inline void FinishFrame(Machine& m, std::int64_t frame) {
  RunTo(m, frame + 1, 0);
}

// A machine whose every drawn frame is kept: the base of the drawing tests' fixtures.
struct CapturingMachine {
  CapturingMachine() { m.SetFrameSink(&capture); }
  CapturingMachine(const CapturingMachine&) = delete;
  CapturingMachine& operator=(const CapturingMachine&) = delete;
  // Runs until frame `frame` is drawn and returns it.
  const Frame& Drawn(std::int64_t frame) {
    FinishFrame(m, frame);
    return capture.frames.at(frame);
  }
  // The tests set up video memory and place the beam themselves.
  Machine m{testkit::IdealProcessor()};
  FrameCapture capture;
};

// One blanking start, polled as the show polls it: while bit 0 is 1, then until it is 1.
inline void WaitBlankingStart(Machine& m) {
  m.WaitPort(0x3DA, 1, 0);
  m.WaitPort(0x3DA, 1, 1);
}

inline void Crtc(Machine& m, std::uint8_t index, std::uint8_t value) {
  m.OutW(0x3D4, static_cast<std::uint16_t>(index | (value << 8)));
}

// 8-bit DAC colour as the frames show it.
inline std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto w = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
  return (w(r) << 16) | (w(g) << 8) | w(b);
}

}  // namespace qor::vgatest
