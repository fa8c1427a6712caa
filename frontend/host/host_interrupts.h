// Ctrl+C, termination requests and a closing terminal, turned into a clean stop of the
// machine. While an object of this class lives, SIGINT, SIGTERM and SIGHUP are held
// pending instead of killing the process; the machine looks at them on a recurring event
// of its clock and stops with MachineStop, so recordings are finished and the final
// screen is printed.
#pragma once

#include <csignal>

#include "platform/machine.h"

namespace qor::frontend {

// Keeps the stop signals blocked in the calling thread while it lives, without taking
// them. Threads started meanwhile keep them blocked for good, so that the process's stop
// requests reach only the thread that looks for them: a signal the kernel hands to a
// sound thread would otherwise do its default there, and SIGHUP's ends the process.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

class HostInterrupts {
 public:
  HostInterrupts() = default;
  ~HostInterrupts();
  HostInterrupts(const HostInterrupts&) = delete;
  HostInterrupts& operator=(const HostInterrupts&) = delete;

  // True when the host asked the program to stop; takes the request.
  bool TakeRequest();
  // Checks for a request every `period` of machine time and stops the machine then.
  void Watch(platform::Machine& m, platform::Time period = platform::Millis(20));

 private:
  void Arm(platform::Machine& m, platform::Time period);
  StopSignalsHeld held_;
};

}  // namespace qor::frontend
