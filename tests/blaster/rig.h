// Small helpers for driving the card and the DMA controller from a test, as a program
// would: port writes through the machine, so every access costs its bus cycle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/blaster.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"

namespace qor::platform::rig {

// The card on an ideal processor: the tests time the card's interrupts and bytes
// against the clock, without the processor's time to take an interrupt.
inline MachineConfig WithCard(BlasterModel model, std::uint16_t port = 0x220, int irq = 7) {
  MachineConfig c = testkit::IdealProcessor();
  c.blaster = BlasterConfig{model, port, irq};
  return c;
}

// Channel 1 as a single-cycle memory-to-device transfer of count + 1 bytes.
inline void ProgramChannel1(Machine& m, std::uint32_t physical, std::uint16_t count,
                            std::uint8_t mode = 0x49) {
  m.Out(0x0A, 5);
  m.Out(0x0C, 0);
  m.Out(0x0B, mode);
  m.Out(0x02, static_cast<std::uint8_t>(physical));
  m.Out(0x02, static_cast<std::uint8_t>(physical >> 8));
  m.Out(0x83, static_cast<std::uint8_t>(physical >> 16));
  m.Out(0x03, static_cast<std::uint8_t>(count));
  m.Out(0x03, static_cast<std::uint8_t>(count >> 8));
  m.Out(0x0A, 1);
}

inline void Dsp(Machine& m, std::initializer_list<std::uint8_t> bytes, std::uint16_t base = 0x220) {
  for (std::uint8_t b : bytes) {
    m.WaitPort(static_cast<std::uint16_t>(base + 0x0C), 0x80, 0);
    m.Out(static_cast<std::uint16_t>(base + 0x0C), b);
  }
}

// Reset pulse and the wait for the DSP's answer; returns the byte read (0xAA when a
// DSP answered) or 0 when no answer came within `polls` reads.
inline std::uint8_t ResetDsp(Machine& m, std::uint16_t base = 0x220, int polls = 1000) {
  m.Out(static_cast<std::uint16_t>(base + 6), 1);
  m.In(static_cast<std::uint16_t>(base + 6));
  m.In(static_cast<std::uint16_t>(base + 6));
  m.Out(static_cast<std::uint16_t>(base + 6), 0);
  for (int i = 0; i < polls; ++i) {
    if (m.In(static_cast<std::uint16_t>(base + 0x0E)) & 0x80)
      return m.In(static_cast<std::uint16_t>(base + 0x0A));
  }
  return 0;
}

inline void SetStereo(Machine& m, bool on, std::uint16_t base = 0x220) {
  m.Out(static_cast<std::uint16_t>(base + 4), 0x0E);
  m.Out(static_cast<std::uint16_t>(base + 5), on ? 0x22 : 0x20);
}

// Collects what the card hands out and checks that the chunks join up (`period` is the
// byte period the test expects).
class Recorder : public AudioSink {
 public:
  void OnAudio(Time start, AudioFormat f, std::span<const std::uint8_t> samples) override {
    if (!bytes.empty()) {
      EXPECT_EQ(f, format);
      EXPECT_EQ(start, next_start) << "chunks must join up";
    }
    format = f;
    first_start = bytes.empty() ? start : first_start;
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    ++chunks;
    next_start = start + period * static_cast<Time>(samples.size());
  }
  std::vector<std::uint8_t> bytes;
  AudioFormat format;
  Time first_start = 0;
  Time next_start = 0;
  Time period = 0;  // per byte, set by the test
  int chunks = 0;
};

// Installs a handler on the card's line that counts interrupts, notes when each came,
// acknowledges the DSP and ends the interrupt; runs `then`, when set, once inside.
struct IrqCounter {
  IrqCounter(Machine& m, int line, std::uint16_t base = 0x220) : m_(m) {
    m.SetVectorRaw(static_cast<std::uint8_t>(8 + line), m.RegisterHandler([this, base] {
      times.push_back(m_.Now());
      m_.In(static_cast<std::uint16_t>(base + 0x0E));
      if (then) std::exchange(then, nullptr)();
      m_.Out(0x20, 0x20);
    }));
    m.Out(0x21, static_cast<std::uint8_t>(m.In(0x21) & ~(1u << line)));
  }
  Machine& m_;
  std::vector<Time> times;
  std::function<void()> then;
};

}  // namespace qor::platform::rig
