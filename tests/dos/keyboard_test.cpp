#include <gtest/gtest.h>

#include <vector>

#include "platform/bios.h"
#include "platform/machine.h"

namespace qor::platform {
namespace {

// Sends scan code bytes as the keyboard would, lets INT 9 take them all, and returns
// the words INT 16h AH=0 hands out.
std::vector<std::uint16_t> KeysOf(Machine& m, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) m.kbc().Send(b);
  m.Spend(Millis(20));
  std::vector<std::uint16_t> out;
  while (m.bios().PeekKey()) out.push_back(m.bios().ReadKey());
  return out;
}

std::uint16_t RawWordAtHead(Machine& m) {
  return m.mem().Read16(0x40, m.mem().Read16(0x40, Bios::kKeyHeadOffset));
}

TEST(BiosKeyboard, ScanCodesBecomeScanCharacterWords) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> words;
  };
  const Case cases[] = {
      {"a, press and release", {0x1E, 0x9E}, {0x1E61}},
      {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA, 0x1E}, {0x1E41, 0x1E61}},
      {"Caps Lock a, Shift undoes it", {0x3A, 0xBA, 0x1E, 0x2A, 0x1E, 0xAA}, {0x1E41, 0x1E61}},
      {"Ctrl+C, Ctrl+Enter", {0x1D, 0x2E, 0xAE, 0x1C, 0x9D}, {0x2E03, 0x1C0A}},
      {"Alt+X and Alt+1", {0x38, 0x2D, 0x02, 0xB8}, {0x2D00, 0x7800}},
      {"Enter, Esc, Space", {0x1C, 0x01, 0x39}, {0x1C0D, 0x011B, 0x3920}},
      {"F1, Shift+F2", {0x3B, 0x2A, 0x3C, 0xAA}, {0x3B00, 0x5500}},
      {"grey Up and Delete read as 0 then scan",
       {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x53},
       {0x4800, 0x5300}},
      {"fake shift around a grey key",
       {0xE0, 0x2A, 0xE0, 0x49, 0xE0, 0xC9, 0xE0, 0xAA, 0x1E},
       {0x4900, 0x1E61}},
      {"keypad Enter and '/'", {0xE0, 0x1C, 0xE0, 0x35}, {0x1C0D, 0x352F}},
      {"keypad with NumLock on, then off",
       {0x48, 0x4E, 0x45, 0xC5, 0x48, 0x4A},
       {0x4838, 0x4E2B, 0x4800, 0x4A2D}},
      {"right Ctrl+A, its release ends Ctrl",
       {0xE0, 0x1D, 0x1E, 0xE0, 0x9D, 0x1E},
       {0x1E01, 0x1E61}},
      {"Pause is swallowed", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x39}, {0x3920}},
      {"breaks and shifts alone give no key", {0x2A, 0xAA, 0x9E, 0x1D, 0x9D, 0x38, 0xB8}, {}},
  };
  for (const Case& c : cases) {
    Machine m;
    EXPECT_EQ(KeysOf(m, c.bytes), c.words) << c.what;
  }
}

TEST(BiosKeyboard, GreyKeysAreStoredWithE0AndReportedWithoutIt) {
  Machine m;
  for (int b : {0xE0, 0x4B}) m.kbc().Send(static_cast<std::uint8_t>(b));
  m.Spend(Millis(5));
  EXPECT_EQ(RawWordAtHead(m), 0x4BE0);
  EXPECT_EQ(m.bios().PeekKey(), 0x4B00);
  EXPECT_EQ(m.bios().ReadKey(), 0x4B00);
}

TEST(BiosKeyboard, BufferKeepsFifteenKeys) {
  Machine m;
  std::vector<std::uint8_t> bytes(20, 0x1E);
  EXPECT_EQ(KeysOf(m, bytes).size(), 15u);
}

TEST(BiosKeyboard, ReadKeyWaitsForTheKey) {
  Machine m;
  m.sched().At(Seconds(0.5), [&m] { m.kbc().Send(0x31); });
  EXPECT_EQ(m.bios().ReadKey(), 0x316E);
  EXPECT_GE(m.Now(), Seconds(0.5));
  EXPECT_LT(m.Now(), Seconds(0.5) + Millis(1));
}

TEST(BiosKeyboard, CtrlBreakCallsInt1BAndSetsBreakFlag) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"Ctrl+Pause on the enhanced keyboard", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
      {"Ctrl+Scroll Lock", {0x1D, 0x46, 0xC6, 0x9D}},
  };
  for (const Case& c : cases) {
    Machine m;
    int calls = 0;
    m.SetVectorRaw(0x1B, m.RegisterHandler([&] { ++calls; }));
    m.kbc().Send(0x1E);  // a key typed before is dropped with the buffer
    m.Spend(Millis(5));
    std::vector<std::uint16_t> keys = KeysOf(m, c.bytes);
    EXPECT_EQ(calls, 1) << c.what;
    EXPECT_EQ(m.mem().Read8(0x40, Bios::kBreakFlagOffset) & 0x80, 0x80) << c.what;
    EXPECT_EQ(keys, std::vector<std::uint16_t>{0x0000}) << c.what;
    EXPECT_EQ(m.mem().Read8(0x40, Bios::kShiftFlagsOffset) & Bios::kScrollLock, 0) << c.what;
  }
}

TEST(BiosKeyboard, ScrollLockTogglesOnlyOnFreshPress) {
  Machine m;
  KeysOf(m, {0x46, 0x46, 0xC6});  // the second make is an auto-repeat
  EXPECT_EQ(m.mem().Read8(0x40, Bios::kShiftFlagsOffset) & Bios::kScrollLock, Bios::kScrollLock);
  KeysOf(m, {0x46, 0xC6});
  EXPECT_EQ(m.mem().Read8(0x40, Bios::kShiftFlagsOffset) & Bios::kScrollLock, 0);
}

TEST(BiosKeyboard, CtrlAltDeleteStopsTheMachine) {
  Machine m;
  for (int b : {0x1D, 0x38, 0xE0, 0x53}) m.kbc().Send(static_cast<std::uint8_t>(b));
  try {
    m.Spend(Millis(20));
    FAIL() << "no reboot";
  } catch (const MachineStop& s) {
    EXPECT_EQ(s.reason, "reboot");
  }
}

TEST(BiosTimer, CountsTicksAndCallsUserHookAtPowerOnRate) {
  Machine m;
  EXPECT_EQ(m.pic().Imr() & 0x03, 0);  // timer and keyboard open
  EXPECT_EQ(m.pit().Period(), 65536u);
  int hooks = 0;
  m.SetVectorRaw(0x1C, m.RegisterHandler([&] { ++hooks; }));
  m.Spend(Seconds(10));
  // 1193182 / 65536 = 18.2065 ticks per second.
  EXPECT_EQ(m.mem().Read32(0x40, Bios::kTickCountOffset), 182u);
  EXPECT_EQ(hooks, 182);
  EXPECT_EQ(m.pic().Isr(), 0);  // every tick acknowledged
}

TEST(BiosTimer, OtherLinesAreAcknowledged) {
  Machine m;
  m.pic().SetImr(0x00);
  m.pic().Raise(5);
  m.pic().Raise(7);
  m.Spend(Micros(10));
  EXPECT_EQ(m.pic().Isr(), 0);
  EXPECT_EQ(m.pic().Irr() & 0xA0, 0);
}

}  // namespace
}  // namespace qor::platform
