#include "setup_rig.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dos.h"
#include "testkit/text_screen.h"

namespace qor::setup_test {

namespace {

constexpr std::uint16_t kText = 0xB800;

}  // namespace

Rig::Rig(platform::MachineConfig config) : ProgramRig(std::move(config)), m(*machine), p(*program) {
  // A setup that never gets the keys it waits for fails the test instead of hanging it.
  m.StopAt(platform::Seconds(60), "no end of the setup within a minute");
}

std::uint8_t CharAt(platform::Machine& m, int row, int col) {
  return testkit::TextChar(m, row, col);
}

std::uint8_t AttrAt(platform::Machine& m, int row, int col) {
  return testkit::TextAttr(m, row, col);
}

std::vector<std::string> ScreenLines(platform::Machine& m) {
  std::vector<std::string> lines;
  for (int row = 0; row < 25; ++row) {
    std::string line = testkit::TextRow(m, row);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::uint8_t> ScreenBytes(platform::Machine& m) {
  std::vector<std::uint8_t> bytes(4000);
  m.mem().CopyOut(platform::FarPtr{kText, 0}, bytes);
  return bytes;
}

void FillScreen(platform::Machine& m, std::uint8_t ch, std::uint8_t attr) {
  for (int i = 0; i < 2000; ++i) {
    m.mem().Write8(kText, static_cast<std::uint16_t>(i * 2), ch);
    m.mem().Write8(kText, static_cast<std::uint16_t>(i * 2 + 1), attr);
  }
}

void ExpectRuns(platform::Machine& m, const std::vector<Run>& runs, std::string_view what) {
  for (const Run& r : runs) {
    for (std::size_t i = 0; i < r.text.size(); ++i) {
      const int col = r.col + static_cast<int>(i);
      char where[64];
      std::snprintf(where, sizeof where, "row %d col %d", r.row, col);
      EXPECT_EQ(CharAt(m, r.row, col), static_cast<std::uint8_t>(r.text[i]))
          << what << ", " << where;
      EXPECT_EQ(AttrAt(m, r.row, col), r.attr) << what << ", " << where;
    }
  }
}

void PressKeys(platform::Machine& m, const std::vector<Key>& keys, platform::Time start,
               platform::Time gap) {
  auto send = [&m](Key key, std::uint8_t release) {
    if (key >> 8) m.kbc().Send(static_cast<std::uint8_t>(key >> 8));
    m.kbc().Send(static_cast<std::uint8_t>((key & 0xFF) | release));
  };
  platform::Time at = start;
  for (Key key : keys) {
    m.sched().At(at, [send, key] { send(key, 0); });
    m.sched().At(at + platform::Millis(20), [send, key] { send(key, 0x80); });
    at += gap;
  }
}

void LeaveLargestBlock(platform::Machine& m, std::uint16_t paragraphs) {
  const std::uint16_t largest = m.dos().Allocate(0xFFFF).largest;
  ASSERT_GT(largest, paragraphs + 1);
  // The block taken keeps its one-paragraph header out of what stays free.
  m.dos().Allocate(static_cast<std::uint16_t>(largest - paragraphs - 1));
  ASSERT_EQ(m.dos().Allocate(0xFFFF).largest, paragraphs);
}

}  // namespace qor::setup_test
