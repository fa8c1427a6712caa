/*
 * Checks how ProbeBlaster searches for a card, what it reads from it and how it gives up.
 * Simulated cards cover the successful search and the order of ports, while OddDsp stands in for
 * hardware that answers a reset and then fails at a later step. Flags and ports are preset to
 * telltale values before a probe, so that a field written and a field left alone can be told
 * apart. Port logs supply the exact sequence of resets and the number of attempts.
 */
#include <gtest/gtest.h>

#include <deque>

#include "tests/sound/sound_rig.h"

namespace qor::sound_test {
namespace {

// A DSP that answers its reset but then misbehaves in one of the ways the probes guard
// against: it never becomes ready for commands, never tells its version, or answers
// only its first reset.
class OddDsp : public platform::PortDevice {
 public:
  enum class Fault { kAlwaysBusy, kNoVersion, kFirstResetOnly };
  OddDsp(platform::Machine& m, std::uint16_t base, Fault fault)
      : m_(m), base_(base), fault_(fault) {
    m.ports().Map(base, static_cast<std::uint16_t>(base + 0x0F), this);
  }
  // The machine was given a plain pointer to this object, so the range must be unmapped while the
  // machine still exists. Tests therefore declare the OddDsp after the rig, which destroys it
  // first.
  ~OddDsp() override { m_.ports().Unmap(base_, static_cast<std::uint16_t>(base_ + 0x0F)); }
  std::uint8_t In(std::uint16_t port) override {
    switch (port - base_) {
      case 0x0A: {
        if (buffer_.empty()) return 0xFF;
        std::uint8_t v = buffer_.front();
        buffer_.pop_front();
        return v;
      }
      case 0x0C:
        // Bit 7 set means the DSP cannot take a command yet. With 0xFF on every read, a caller
        // that waits for it to clear has to run into its own limit.
        return fault_ == Fault::kAlwaysBusy ? 0xFF : 0x7F;
      case 0x0E:
        // Here bit 7 has the opposite sense: set means that a byte is waiting in buffer_.
        return buffer_.empty() ? 0x7F : 0xFF;
      default:
        return 0xFF;
    }
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port - base_ == 0x06 && value == 0) {
      // The 0 that ends a reset pulse queues the 0xAA answer; the leading 1 is ignored.
      if (fault_ != Fault::kFirstResetOnly || resets++ == 0) buffer_.push_back(0xAA);
    }
    if (port - base_ == 0x0C) commands.push_back(value);
  }
  std::vector<std::uint8_t> commands;
  int resets = 0;

 private:
  platform::Machine& m_;
  std::uint16_t base_;
  Fault fault_;
  std::deque<std::uint8_t> buffer_;
};

TEST(ProbeBlaster, FindsTheCardReadsItsVersionAndChoosesStereoOnlyForThePro) {
  struct Case {
    BlasterModel model;
    std::uint16_t port;
    std::uint16_t result;
    std::uint16_t dsp_port;
    std::uint8_t stereo, major, minor;
  };
  // A successful probe returns the command port, base + 0x0C, so 0x220 gives 0x22C, while DspPort
  // keeps the base.
  const Case cases[] = {
      {BlasterModel::kPro, 0x220, 0x22C, 0x220, 1, 3, 2},
      {BlasterModel::kSb2, 0x240, 0x24C, 0x240, 0, 2, 1},
      {BlasterModel::kSb16, 0x210, 0x21C, 0x210, 0, 4, 5},
      {BlasterModel::kPro, 0x260, 0x26C, 0x260, 1, 3, 2},
  };
  for (const Case& c : cases) {
    SoundRig rig(CardConfig(c.model, c.port));
    BlasterProbe& probe = rig.p().probe;
    probe.StereoFlag = probe.ProFlag = 7;  // must be overwritten
    rig.m().Out(0x0A, 1);                  // channel 1 unmasked: the probe masks it
    EXPECT_EQ(probe.ProbeBlaster(), c.result);
    EXPECT_EQ(probe.DspPort, c.dsp_port);
    EXPECT_EQ(probe.StereoFlag, c.stereo);
    EXPECT_EQ(probe.ProFlag, c.stereo);
    EXPECT_EQ(probe.DspMajor, c.major);
    EXPECT_EQ(probe.DspMinor, c.minor);
    EXPECT_TRUE(rig.m().dma().Masked(1));
    EXPECT_TRUE(rig.m().blaster().SpeakerOn());
  }
}

TEST(ProbeBlaster, TriesThePortsInOrderAndStopsAtTheFirstAnswer) {
  SoundRig rig(CardConfig(BlasterModel::kSb2, 0x240));
  // Only the reset ports, base + 6, are logged, so later commands to the DSP stay out of the
  // comparison. The two ports above 0x240 are included to show that the search did not go on to
  // them.
  PortLog log(rig.m(), {0x216, 0x226, 0x236, 0x246, 0x256, 0x266});
  ASSERT_EQ(rig.p().probe.ProbeBlaster(), 0x24C);
  std::vector<std::pair<std::uint16_t, std::uint8_t>> resets;
  for (const auto& w : log.writes) resets.emplace_back(w.port, w.value);
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
      {0x216, 1}, {0x216, 0}, {0x226, 1}, {0x226, 0}, {0x236, 1},
      {0x236, 0}, {0x246, 1}, {0x246, 0}, {0x246, 1}, {0x246, 0}};  // the last pair: ResetDsp
  EXPECT_EQ(resets, expected);
}

TEST(ProbeBlaster, NoCardAnswersAfterSixPortsOfSixAttemptsEach) {
  const std::uint16_t card_ports[] = {0, 0x270};  // no card; a card the probe never tries
  for (std::uint16_t card : card_ports) {
    SoundRig rig(card ? CardConfig(BlasterModel::kPro, card) : CardConfig(BlasterModel::kNone));
    std::vector<std::uint16_t> status;
    for (std::uint16_t b = 0x210; b <= 0x260; b += 0x10) status.push_back(b + 0x0E);
    PortLog log(rig.m(), status);
    BlasterProbe& probe = rig.p().probe;
    probe.DspPort = 0;
    // Set to 1 so that a failed search can be seen to leave both flags alone; a search that finds
    // a card overwrites them.
    probe.StereoFlag = probe.ProFlag = 1;
    EXPECT_EQ(probe.ProbeBlaster(), 0);
    EXPECT_EQ(probe.DspPort, 0);
    EXPECT_EQ(probe.StereoFlag, 1);
    EXPECT_EQ(probe.ProFlag, 1);
    // An empty port reads 0xFF, so each attempt sees "data waiting" at once and reads a
    // byte that is not 0xAA: one status read per attempt.
    for (std::uint16_t p : status) EXPECT_EQ(log.reads[p], 6) << std::hex << p;
  }
}

TEST(ProbeBlaster, ACardThatAnswersTheResetButNotLaterGivesZeroWithItsPortSet) {
  const OddDsp::Fault faults[] = {OddDsp::Fault::kAlwaysBusy, OddDsp::Fault::kNoVersion};
  for (auto fault : faults) {
    SoundRig rig(CardConfig(BlasterModel::kNone));
    OddDsp dsp(rig.m(), 0x230, fault);
    BlasterProbe& probe = rig.p().probe;
    EXPECT_EQ(probe.ProbeBlaster(), 0);
    // DspPort is set as soon as the reset is answered, so a non-zero value does not mean success:
    // only the return value does.
    EXPECT_EQ(probe.DspPort, 0x230);
    EXPECT_EQ(probe.StereoFlag, 0);
    std::vector<std::uint8_t> expect_commands;
    // Speaker on (0xD1) and the version request (0xE1) are accepted, but no version byte follows.
    // The busy DSP gets neither, since each command waits for the ready bit first.
    if (fault == OddDsp::Fault::kNoVersion) expect_commands = {0xD1, 0xE1};
    EXPECT_EQ(dsp.commands, expect_commands);
  }
}

}  // namespace
}  // namespace qor::sound_test
