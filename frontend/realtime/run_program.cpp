#include "frontend/realtime/run_program.h"

#include "control/program.h"
#include "frontend/realtime/exit_codes.h"
#include "platform/machine.h"

namespace qor::frontend {

namespace {

int StopCode(const platform::MachineStop& s) {
  if (s.reason == "reboot") return kExitReboot;
  if (s.reason == "time limit") return kExitTimeLimit;
  return kExitStopped;
}

}  // namespace

int RunProgram(platform::Machine& m, ProgramWatch* watch) {
  if (watch) watch->stopped = false;
  Program program(m);
  if (watch && watch->begun) watch->begun(program);
  try {
    program.control.ProgramStart();
  } catch (const platform::ProgramExit& e) {
    return e.code;
  } catch (const platform::MachineStop& s) {
    if (watch) watch->stopped = true;
    return StopCode(s);
  }
  return 0;
}

}  // namespace qor::frontend
