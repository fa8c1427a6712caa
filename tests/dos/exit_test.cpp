#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/machine.h"

namespace qor::platform {
namespace {

// Registers a handler that logs its name and hands over to the one it replaced.
void Chain(Dos& dos, std::string& log, char name) {
  Dos::ExitHandler previous = dos.ExitProc();
  dos.SetExitProc([&dos, &log, name, previous] {
    log += name;
    dos.SetExitProc(previous);
  });
}

int ExitCodeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return -1;
}

TEST(DosExit, RunsChainedHandlersOnEveryKindOfEnd) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> end;
    int code;
  };
  const Case cases[] = {
      {"normal end", [](Machine& m) { m.dos().Exit(0); }, 0},
      {"error stop", [](Machine& m) { m.dos().Exit(1); }, 1},
      {"from the timer interrupt",
       [](Machine& m) {
         m.SetVectorRaw(8, m.RegisterHandler([&m] { m.dos().Exit(7); }));
         for (;;) m.Idle();
       },
       7},
      {"from a handler reached through INT",
       [](Machine& m) {
         m.SetVectorRaw(0x1B, m.RegisterHandler([&m] { m.dos().Exit(2); }));
         m.SoftwareInt(0x1B);
       },
       2},
  };
  for (const Case& c : cases) {
    Machine m;
    std::string log;
    Chain(m.dos(), log, 'a');
    Chain(m.dos(), log, 'b');
    EXPECT_EQ(ExitCodeOf([&] { c.end(m); }), c.code) << c.what;
    EXPECT_EQ(log, "ba") << c.what;
    EXPECT_FALSE(m.dos().ExitProc()) << c.what;
  }
}

TEST(DosExit, HandlerThatEndsAgainStillHandsOver) {
  Machine m;
  std::string log;
  Chain(m.dos(), log, 'a');
  Dos::ExitHandler previous = m.dos().ExitProc();
  m.dos().SetExitProc([&] {
    log += 'b';
    m.dos().SetExitProc(previous);
    m.dos().Exit(9);  // an error stop inside the exit handler
  });
  EXPECT_EQ(ExitCodeOf([&] { m.dos().Exit(0); }), 9);
  EXPECT_EQ(log, "ba");
}

}  // namespace
}  // namespace qor::platform
