// One run of the intro on a fresh machine: builds the PC from the options, arms the key
// script and the time limit, attaches the recorders, runs the program to its end and
// prints the final text screen.
#pragma once

#include <functional>
#include <ostream>

#include "frontend/cli.h"

namespace qor::platform {
class Machine;
class FrameSink;
class AudioSink;
}  // namespace qor::platform

namespace qor::frontend {

// What a front end adds to a run: sinks of its own (the window, its sound) beside the
// recorders; both see every frame and every sound chunk.
struct RunHooks {
  platform::FrameSink* frame_sink = nullptr;
  platform::AudioSink* audio_sink = nullptr;
  // Called once the machine is built, before the program starts (a window keeps the
  // machine to send it the host's keys).
  std::function<void(platform::Machine&)> attach;
  // Called once the program has ended, before the final screen is printed (tests look
  // at the machine as the program left it); `stopped`: the host stopped the machine, and
  // the program did not get to its own end (see RunProgram).
  std::function<void(platform::Machine&, bool stopped)> finished = nullptr;
  // A status line on standard error while the run lasts (frontend/run_progress.h);
  // `qor` asks for it when standard error is a terminal (never for the window).
  bool status_line = false;
};

// Whether a headless run is long work that shows the status line on a terminal: bounded
// by --seconds, or recording (--video, --record, --wav; --shot alone is a few frames).
bool IsLongRun(const Options& options);

// Returns the exit code: the program's own, or kExitTimeLimit / kExitReboot /
// kExitStopped when the machine was stopped. `screen` receives the final text screen.
int RunIntro(const Options& options, std::ostream& screen, bool ansi, RunHooks hooks = {});

}  // namespace qor::frontend
