#include <gtest/gtest.h>

#include "platform/blaster.h"
#include "platform/machine.h"
#include "tests/blaster/rig.h"

namespace qor::platform {
namespace {

TEST(Dsp, ResetAnswersOnlyAtTheCardsPort) {
  struct Case {
    BlasterModel model;
    std::uint16_t card, tried;
    std::uint8_t answer;
  };
  const Case cases[] = {
      {BlasterModel::kPro, 0x220, 0x220, 0xAA},
      {BlasterModel::kSb2, 0x240, 0x240, 0xAA},
      {BlasterModel::kSb16, 0x220, 0x220, 0xAA},
      {BlasterModel::kPro, 0x270, 0x260, 0xFF},  // an empty port reads 0xFF
      {BlasterModel::kPro, 0x270, 0x270, 0xAA},
      {BlasterModel::kNone, 0x220, 0x220, 0xFF},
  };
  for (const Case& c : cases) {
    Machine m(rig::WithCard(c.model, c.card));
    EXPECT_EQ(rig::ResetDsp(m, c.tried), c.answer) << std::hex << c.card << " " << c.tried;
  }
}

TEST(Dsp, AnswerComesAfterTheResetDelayAndTheDspIsBusyUntilThen) {
  Machine m(rig::WithCard(BlasterModel::kPro));
  m.Out(0x226, 1);
  EXPECT_EQ(m.In(0x22C) & 0x80, 0x80) << "busy while held in reset";
  m.Out(0x226, 0);
  Time fall = m.Now();
  EXPECT_EQ(m.In(0x22E) & 0x80, 0);
  EXPECT_EQ(m.In(0x22C) & 0x80, 0x80);
  m.WaitPort(0x22E, 0x80, 0x80);
  EXPECT_GE(m.Now(), fall + Blaster::kResetDelay);
  EXPECT_LE(m.Now(), fall + Blaster::kResetDelay + Micros(1));
  EXPECT_EQ(m.In(0x22C) & 0x80, 0) << "ready with the answer";
  EXPECT_EQ(m.In(0x22A), 0xAA);
  EXPECT_EQ(m.In(0x22E) & 0x80, 0) << "buffer empty again";
}

TEST(Dsp, EachWrittenByteMakesItBusyForAShortTime) {
  Machine m(rig::WithCard(BlasterModel::kPro));
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  m.Out(0x22C, 0xD1);
  Time written = m.Now();
  EXPECT_EQ(m.In(0x22C) & 0x80, 0x80);
  m.WaitPort(0x22C, 0x80, 0);
  EXPECT_EQ(m.Now(), written + Blaster::kBusyTime);
  EXPECT_TRUE(m.blaster().SpeakerOn());
}

TEST(Dsp, VersionAndSpeakerByModel) {
  struct Case {
    BlasterModel model;
    std::uint8_t major, minor;
    bool speaker_after_off;
  };
  const Case cases[] = {
      {BlasterModel::kSb2, 2, 1, false},
      {BlasterModel::kPro, 3, 2, false},
      {BlasterModel::kSb16, 4, 5, true},  // the later card's output ignores the speaker
  };
  for (const Case& c : cases) {
    Machine m(rig::WithCard(c.model));
    ASSERT_EQ(rig::ResetDsp(m), 0xAA);
    rig::Dsp(m, {0xE1});
    m.WaitPort(0x22E, 0x80, 0x80);
    EXPECT_EQ(m.In(0x22A), c.major);
    m.WaitPort(0x22E, 0x80, 0x80);
    EXPECT_EQ(m.In(0x22A), c.minor);
    rig::Dsp(m, {0xD1, 0xD3});
    EXPECT_EQ(m.blaster().SpeakerOn(), c.speaker_after_off);
  }
}

TEST(Dsp, IrqTestRaisesExactlyTheConfiguredLine) {
  const int lines[] = {2, 3, 5, 7, 10};
  for (int line : lines) {
    Machine m(rig::WithCard(BlasterModel::kPro, 0x220, line));
    m.Out(0x21, 0xFF);  // everything masked: the request stays visible in the IRR
    ASSERT_EQ(rig::ResetDsp(m), 0xAA);
    std::uint8_t before = m.pic().Irr() & 0xAC;
    rig::Dsp(m, {0xF2});
    m.Spend(Blaster::kIrqTestDelay + Micros(1));
    const auto expect = static_cast<std::uint8_t>(line < 8 ? 1u << line : 0u);
    EXPECT_EQ((m.pic().Irr() & 0xAC) & ~before, expect) << line;
  }
}

TEST(Dsp, LineStaysUpUntilAcknowledged) {
  Machine m(rig::WithCard(BlasterModel::kPro, 0x220, 5));
  std::vector<Time> seen;
  m.SetVectorRaw(13, m.RegisterHandler([&] {
    seen.push_back(m.Now());
    m.Out(0x20, 0x20);  // end of interrupt, but the DSP is not acknowledged
  }));
  m.Out(0x21, 0xDF);
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  rig::Dsp(m, {0xF2});
  m.Spend(Micros(100));
  rig::Dsp(m, {0xF2});
  m.Spend(Micros(100));
  EXPECT_EQ(seen.size(), 1u) << "no new edge while the line is up";
  m.In(0x22E);
  rig::Dsp(m, {0xF2});
  m.Spend(Micros(100));
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Dsp, ProMixerRegistersReadBackAsWritten) {
  struct Case {
    BlasterModel model;
    std::uint8_t read;
  };
  const Case cases[] = {
      {BlasterModel::kPro, 0x22}, {BlasterModel::kSb16, 0x22}, {BlasterModel::kSb2, 0xFF}};
  for (const Case& c : cases) {
    Machine m(rig::WithCard(c.model));
    m.Out(0x224, 0x0E);
    m.Out(0x225, 0x22);
    m.Out(0x224, 0x0E);
    EXPECT_EQ(m.In(0x225), c.read);
    rig::ResetDsp(m);
    m.Out(0x224, 0x0E);
    EXPECT_EQ(m.In(0x225), c.read) << "a DSP reset leaves the mixer alone";
  }
}

}  // namespace
}  // namespace qor::platform
