// A fresh machine and program per test, with a DOS folder of its own, plus probes of
// the text screen and a way to press keys on the running clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/program.h"
#include "platform/config.h"
#include "platform/machine.h"
#include "testkit/program_rig.h"

namespace qor::setup_test {

struct Rig : testkit::ProgramRig {
  explicit Rig(platform::MachineConfig config = {});

  platform::Machine& m;
  Program& p;
};

// One run of cells on the text screen: 0-based row and column, the characters, and the
// attribute every one of them must carry.
struct Run {
  int row;
  int col;
  std::string_view text;
  std::uint8_t attr;
};

std::uint8_t CharAt(platform::Machine& m, int row, int col);
std::uint8_t AttrAt(platform::Machine& m, int row, int col);
// The 25 rows of the screen, each with trailing blanks and zero bytes cut off.
std::vector<std::string> ScreenLines(platform::Machine& m);
// All 4000 bytes of the visible page.
std::vector<std::uint8_t> ScreenBytes(platform::Machine& m);
void FillScreen(platform::Machine& m, std::uint8_t ch, std::uint8_t attr);
// Checks every cell of every run; reports each mismatching cell.
void ExpectRuns(platform::Machine& m, const std::vector<Run>& runs, std::string_view what);

// Keys as the keyboard sends them: a make code, with 0xE0 in the high byte for the grey
// keys of the enhanced keyboard (the keypad's own arrows give digits under NumLock).
using Key = std::uint16_t;
namespace scan {
constexpr Key kEsc = 0x01, kEnter = 0x1C, kJ = 0x24, kN = 0x31, kX = 0x2D, kF1 = 0x3B, kF2 = 0x3C,
              kScrollLock = 0x46, kMinus = 0x4A, kPlus = 0x4E;
constexpr Key kUp = 0xE048, kPageUp = 0xE049, kLeft = 0xE04B, kRight = 0xE04D, kDown = 0xE050,
              kPageDown = 0xE051, kDelete = 0xE053;
}  // namespace scan

// Presses the keys one after another from `start` on, `gap` apart: each sends its make
// code and, a little later, its break code.
void PressKeys(platform::Machine& m, const std::vector<Key>& keys,
               platform::Time start = platform::Millis(100),
               platform::Time gap = platform::Millis(80));

// Leaves exactly `paragraphs` in DOS's largest free block by taking the rest.
void LeaveLargestBlock(platform::Machine& m, std::uint16_t paragraphs);

// Runs fn and returns the exit code it ended the program with, or -1 if it returned.
template <typename Fn>
int ExitCodeOf(Fn&& fn) {
  try {
    fn();
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace qor::setup_test
