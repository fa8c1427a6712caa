/*
 * Runs DetectBlaster on simulated hardware and checks both what it reports and what it leaves
 * behind. The first test walks a table of cards, planting its own vectors and interrupt mask
 * beforehand and comparing them afterwards. The second maps a hand-written DSP that falls silent
 * after one reset, so detection has to end before the interrupt test.
 */
#include <gtest/gtest.h>

#include <array>

#include "tests/sound/sound_rig.h"

namespace qor::sound_test {
namespace {

constexpr std::array<std::uint8_t, 4> kProbeVectors = {0x0A, 0x0B, 0x0D, 0x0F};

std::array<platform::FarPtr, 4> ProbeVectors(platform::Machine& m) {
  std::array<platform::FarPtr, 4> v;
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = m.Vector(kProbeVectors[i]);
  return v;
}

TEST(DetectBlaster, FindsTheCardsLineAndLeavesVectorsAndMaskAsFound) {
  struct Case {
    BlasterModel model;
    std::uint16_t port;
    int line;
    std::uint8_t mask;  // the interrupt controller's mask before
    std::uint8_t present;
    std::uint16_t base;
    std::uint8_t irq;
  };
  const Case cases[] = {
      {BlasterModel::kPro, 0x220, 2, 0xB8, 1, 0x220, 2},
      {BlasterModel::kPro, 0x220, 3, 0xB8, 1, 0x220, 3},
      {BlasterModel::kSb2, 0x240, 5, 0xFF, 1, 0x240, 5},
      {BlasterModel::kSb16, 0x220, 7, 0x00, 1, 0x220, 7},
      {BlasterModel::kPro, 0x220, 10, 0xB8, 1, 0x220, 0},  // no line answers
      {BlasterModel::kPro, 0x270, 5, 0xB8, 1, 0x270, 5},   // found here, not by the probe
      {BlasterModel::kNone, 0x220, 7, 0xB8, 0, 0x220, 7},  // initial values stay
  };
  for (const Case& c : cases) {
    SoundRig rig(CardConfig(c.model, c.port, c.line));
    platform::Machine& m = rig.m();
    // Something of the program's own on the candidate vectors.
    for (std::uint8_t v : kProbeVectors) m.SetVectorRaw(v, platform::FarPtr{0x1234, v});
    m.Out(0x21, c.mask);
    const auto vectors = ProbeVectors(m);
    BlasterDetect& d = rig.p().detect;
    d.DetectBlaster();
    EXPECT_EQ(d.BlasterPresent, c.present) << c.line;
    EXPECT_EQ(d.BlasterBase, c.base) << c.line;
    EXPECT_EQ(d.BlasterIrq, c.irq) << c.line;
    EXPECT_EQ(ProbeVectors(m), vectors) << c.line;
    EXPECT_EQ(m.pic().Imr(), c.mask) << c.line;
    EXPECT_TRUE(m.InterruptsEnabled());
    EXPECT_EQ(m.pic().Isr(), 0) << "the probe handler ended its interrupt";
  }
}

TEST(DetectBlaster, IrqTestIsSkippedWhenTheSecondResetGetsNoAnswer) {
  // A card that answers one reset only: found by the scan, silent at ConfirmReset.
  class OneReset : public platform::PortDevice {
   public:
    std::uint8_t In(std::uint16_t port) override {
      // Bit 7 of this status port means a byte is waiting: 0xFF sends the reader on to port 0x0A
      // for the 0xAA answer, 0x7F keeps it waiting.
      if ((port & 0x0F) == 0x0E) return pending ? 0xFF : 0x7F;
      if ((port & 0x0F) == 0x0A) {
        pending = false;
        return 0xAA;
      }
      return 0x7F;
    }
    void Out(std::uint16_t port, std::uint8_t value) override {
      // A reset is a 1 followed by a 0, so counting only the 0 makes each pair one reset.
      if ((port & 0x0F) == 0x06 && value == 0 && resets++ == 0) pending = true;
      if ((port & 0x0F) == 0x0C) ++commands;
    }
    bool pending = false;
    int resets = 0, commands = 0;
  } dsp;
  SoundRig rig(CardConfig(BlasterModel::kNone));
  rig.m().ports().Map(0x250, 0x25F, &dsp);
  const auto vectors = ProbeVectors(rig.m());
  BlasterDetect& d = rig.p().detect;
  d.DetectBlaster();
  rig.m().ports().Unmap(0x250, 0x25F);
  EXPECT_EQ(d.BlasterPresent, 1);
  EXPECT_EQ(d.BlasterBase, 0x250);
  // 7 is the starting value, left untouched; 0 would mean that the interrupt test ran and no line
  // answered.
  EXPECT_EQ(d.BlasterIrq, 7);
  EXPECT_EQ(dsp.resets, 2);
  EXPECT_EQ(dsp.commands, 0) << "no 0xF2 sent";
  EXPECT_EQ(ProbeVectors(rig.m()), vectors);
}

}  // namespace
}  // namespace qor::sound_test
