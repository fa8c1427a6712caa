// Ctrl+C and termination requests from the host, turned into a clean stop of the machine.
// While an object of this class lives, SIGINT and SIGTERM are held pending instead of
// killing the process; the machine looks at them on a recurring event of its clock and
// stops with MachineStop, so recordings are finished and the final screen is printed.
#pragma once

#include <csignal>

#include "platform/machine.h"

namespace qor::frontend {

class HostInterrupts {
 public:
  HostInterrupts();
  ~HostInterrupts();
  HostInterrupts(const HostInterrupts&) = delete;
  HostInterrupts& operator=(const HostInterrupts&) = delete;

  // True when the host asked the program to stop; takes the request.
  bool TakeRequest();
  // Checks for a request every `period` of machine time and stops the machine then.
  void Watch(platform::Machine& m, platform::Time period = platform::Millis(20));

 private:
  void Arm(platform::Machine& m, platform::Time period);
  sigset_t previous_{};
};

}  // namespace qor::frontend
