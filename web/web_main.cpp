// The WebAssembly module's entry points, called by the page's script (qor.js). The page
// has put the program file, and a stored !QOR.CFG, into the module's folder /dos before
// it calls qor_run.
#include <emscripten.h>

#include <string>

#include "frontend/realtime/exit_codes.h"
#include "frontend/realtime/key_script.h"
#include "frontend/realtime/run_program.h"
#include "frontend/realtime/text_dump.h"
#include "platform/machine.h"
#include "web/page_calls.h"
#include "web/web_front_end.h"

namespace {

constexpr char kDosFolder[] = "/dos";

// qor_run's flags.
constexpr int kRecordSound = 1;  // hand the card's output to the page (unpaced)
constexpr int kPlayOn = 2;       // after the frame asked for, hold and then play on paced

}  // namespace

extern "C" {

// Runs the intro once on a fresh machine: paced, or with `stop_frame` >= 0 unpaced to that
// display frame, where it stops, or with kPlayOn holds and then plays on paced. `keys` is
// a key script as qor --keys takes it; with kRecordSound, the unpaced run hands the card's
// output to the page as it comes (page::RecordSound), for the WAV file --wav writes;
// `sound` is the sound's output as --sound-output names it. Returns the exit code as qor
// gives it; the page hears of the start and the end through page::Started and page::Ended.
EMSCRIPTEN_KEEPALIVE int qor_run(const char* keys, double stop_frame, int flags,
                                 const char* sound) {
  using namespace qor;
  frontend::KeyScript script = frontend::ParseKeyScript(keys);
  if (!script.error.empty()) {
    web::page::Ended(frontend::kExitUsage, ("keys: " + script.error).c_str(), false, 0);
    return frontend::kExitUsage;
  }
  platform::MachineConfig config;
  config.dos_dir = kDosFolder;
  platform::Machine m(config);
  frontend::ScheduleKeys(m, script.events);
  web::WebFrontEnd front(static_cast<std::int64_t>(stop_frame), (flags & kPlayOn) != 0,
                         frontend::ParseSoundOutput(sound).value_or(frontend::kDefaultSoundOutput));
  if (flags & kRecordSound) front.sound().Record();
  m.SetFrameSink(&front);
  m.SetAudioSink(&front.sound());
  front.Attach(m);
  web::page::Started(&front);

  const int code = frontend::RunProgram(m);
  m.SetFrameSink(nullptr);
  m.SetAudioSink(nullptr);
  if (!front.Reached()) front.ShowFinalScreen(m);
  web::page::Ended(code, frontend::DumpTextScreen(m, false).c_str(), front.Reached(),
                   static_cast<double>(m.Now()) / platform::kPicosPerSecond);
  return code;
}

// A key of the page: `code` and `key` as the browser's KeyboardEvent names them. Returns
// whether the PC's keyboard has the key (the page keeps those from the browser).
EMSCRIPTEN_KEEPALIVE int qor_key(void* run, const char* code, const char* key, int down,
                                 int repeat) {
  return static_cast<qor::web::WebFrontEnd*>(run)->Key(code, key, down != 0, repeat != 0);
}

// The visitor's keys up to display frame `last` as a key script; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* qor_key_script(void* run, double last) {
  return static_cast<qor::web::WebFrontEnd*>(run)->KeyScript(static_cast<std::int64_t>(last));
}

// How many of the visitor's keys up to frame `last` the key script has no name for.
EMSCRIPTEN_KEEPALIVE int qor_keys_left_out(void* run, double last) {
  return static_cast<qor::web::WebFrontEnd*>(run)->KeysLeftOut(static_cast<std::int64_t>(last));
}

// The page's sound output changed: "card", "clean" or "linear" (--sound-output); returns
// whether the name is one.
EMSCRIPTEN_KEEPALIVE int qor_sound_output(void* run, const char* name) {
  const auto mode = qor::frontend::ParseSoundOutput(name);
  if (mode) static_cast<qor::web::WebFrontEnd*>(run)->sound().SetMode(*mode);
  return mode.has_value();
}

// The page lost the keyboard.
EMSCRIPTEN_KEEPALIVE void qor_release_keys(void* run) {
  static_cast<qor::web::WebFrontEnd*>(run)->ReleaseKeys();
}

// The page's figures: the last frame's number and emulated seconds, the sound waiting
// in milliseconds, the pacing's clock rate.
EMSCRIPTEN_KEEPALIVE void qor_figures(void* run, double* out) {
  const auto& front = *static_cast<qor::web::WebFrontEnd*>(run);
  out[0] = static_cast<double>(front.FrameNumber());
  out[1] = static_cast<double>(front.FrameTime()) / qor::platform::kPicosPerSecond;
  out[2] = static_cast<double>(front.SoundQueued()) / 1e9;
  out[3] = front.PacingRate();
}

}  // extern "C"
