// The player front end: StartMusic before the show, ServiceMusic once per frame during
// it, StopMusic after it. Loads and unloads the module, sets the Sound Blaster Pro's
// mixer chip, installs the card's interrupt handler, and makes sure the timer vector is
// back in place when the program ends, whatever way it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace qor {

class Program;

class Music {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  explicit Music(Program& p);

  // Ends the program with its message (exit code 0) when it cannot play.
  void StartMusic(std::string_view file_name, u16 rate, u8 irq);
  void ServiceMusic();
  void StopMusic();

  void OpenOutput(std::string_view file_name, u16 rate, u16 port, u16 irq);
  void CloseOutput();
  void SaveTimerVector();
  void RestoreTimerVector();

  u16 MixBudget = 0;
  u8 SavedPicMask = 0;
  u8 IrqVector = 0;
  platform::FarPtr SavedTimerVector{};
  platform::FarPtr SavedCardVector{};
  u8 SavedOutputControl = 0;

 private:
  [[noreturn]] void Fail(std::string_view message);
  void MixerPause();

  Program& p_;
  std::function<void()> saved_exit_proc_;
};

}  // namespace qor
