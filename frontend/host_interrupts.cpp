#include "frontend/host_interrupts.h"

#include <csignal>
#include <ctime>

namespace qor::frontend {

namespace {
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

HostInterrupts::HostInterrupts() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HostInterrupts::~HostInterrupts() {
  // A request that came too late to stop the machine is dropped, not delivered.
  while (TakeRequest()) {
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool HostInterrupts::TakeRequest() {
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGINT) && !sigismember(&pending, SIGTERM)) return false;
  sigset_t set = StopSignals();
  timespec now{0, 0};
  sigtimedwait(&set, nullptr, &now);
  return true;
}

void HostInterrupts::Watch(platform::Machine& m, platform::Time period) {
  Arm(m, period);
}

void HostInterrupts::Arm(platform::Machine& m, platform::Time period) {
  m.sched().After(period, [this, &m, period] {
    if (TakeRequest()) throw platform::MachineStop{"interrupted"};
    Arm(m, period);
  });
}

}  // namespace qor::frontend
