#include "frontend/host/host_interrupts.h"

#include <csignal>
#include <ctime>

namespace qor::frontend {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

HostInterrupts::~HostInterrupts() {
  // A request that came too late to stop the machine is dropped, not delivered.
  while (TakeRequest()) {
  }
}

bool HostInterrupts::TakeRequest() {
  sigset_t pending;
  sigpending(&pending);
  for (int s : kStopSignals) {
    if (!sigismember(&pending, s)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    timespec now{0, 0};
    sigtimedwait(&one, nullptr, &now);
    return true;
  }
  return false;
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
