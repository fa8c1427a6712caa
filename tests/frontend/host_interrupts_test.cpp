#include "frontend/host_interrupts.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qor::frontend {
namespace {

TEST(HostInterrupts, StopRequestEndsTheMachineAtItsNextCheckAndOnlyThen) {
  for (int sig : {SIGINT, SIGTERM}) {
    platform::Machine m;
    HostInterrupts host;
    host.Watch(m, platform::Millis(20));
    m.Spend(platform::Millis(100));  // no request: the machine runs on
    std::raise(sig);
    platform::Time asked = m.Now();
    try {
      m.Spend(platform::Seconds(10));
      ADD_FAILURE() << "signal " << sig << " did not stop the machine";
    } catch (const platform::MachineStop& stop) {
      EXPECT_EQ(stop.reason, "interrupted");
      EXPECT_LE(m.Now() - asked, platform::Millis(20));
    }
  }
}

TEST(HostInterrupts, LateRequestIsDroppedWhenTheRunIsOver) {
  {
    HostInterrupts host;
    std::raise(SIGINT);
  }
  // Had the request been let through on unblocking, SIGINT would have ended the process.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGINT));
}

}  // namespace
}  // namespace qor::frontend
