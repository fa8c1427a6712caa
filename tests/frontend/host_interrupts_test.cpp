#include "frontend/host/host_interrupts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace qor::frontend {
namespace {

bool Blocked(int sig) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

// Ctrl+C, SIGTERM and a closing terminal (SIGHUP) alike.
TEST(HostInterrupts, StopRequestEndsTheMachineAtItsNextCheckAndOnlyThen) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    platform::Machine m;
    HostInterrupts host;
    host.Watch(m, platform::Millis(20));
    // Unblocked, the signal would end this process instead of the machine.
    ASSERT_TRUE(Blocked(sig)) << sig;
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
  EXPECT_FALSE(Blocked(SIGINT));  // and outside a run Ctrl+C acts as ever
}

// Threads started while the signals are held keep them blocked (a signal for the process
// then waits for the thread that looks for it); the holder gets its own mask back.
TEST(StopSignalsHeld, ThreadsStartedMeanwhileKeepThemBlocked) {
  auto blocked_in_new_thread = [] {
    bool all = true;
    std::thread t([&all] {
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) all = all && Blocked(sig);
    });
    t.join();
    return all;
  };
  bool inside = false;
  {
    StopSignalsHeld held;
    inside = blocked_in_new_thread();
  }
  EXPECT_TRUE(inside);
  EXPECT_FALSE(Blocked(SIGHUP));
  EXPECT_FALSE(blocked_in_new_thread());
}

}  // namespace
}  // namespace qor::frontend
