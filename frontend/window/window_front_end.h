// `qor` in a window: the machine's display, its sound and the host's keyboard, in real
// time. The machine runs on the calling thread; the window is its frame sink, so at the
// end of each display frame it takes the host's events, waits for the pacing and
// presents. Closing the window (or Ctrl+C) stops the machine at once with MachineStop;
// the run then finishes its recordings and prints the final screen as a headless run
// does. A stopped machine is not run again: its program is gone in mid-show.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/cli.h"
#include "frontend/host/host_interrupts.h"
#include "frontend/realtime/pacing.h"
#include "frontend/record/video_capture.h"
#include "frontend/window/window_audio.h"
#include "frontend/window/window_display.h"
#include "frontend/window/window_keys.h"
#include "platform/sinks.h"

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

// The host's steady clock in nanoseconds.
HostNanos HostNow();

class WindowFrontEnd : public platform::FrameSink, public platform::AudioSink {
 public:
  // Opens the window and the sound device; throws std::runtime_error without a window.
  explicit WindowFrontEnd(const Options& options);
  ~WindowFrontEnd() override;

  WindowAudio& audio() { return *audio_; }
  void Attach(platform::Machine& m) { m_ = &m; }
  // After the program's own end: runs the machine a few frames on so that the window has
  // the final screen, then lets go of the machine. After a stop (the window closed,
  // Ctrl+C, the time limit) the window keeps the frame it showed last.
  void ShowFinalScreen(platform::Machine& m, bool stopped);
  // Keeps the last picture up until a key is pressed or the window is closed; a stop
  // request of the host (Ctrl+C, SIGTERM, SIGHUP) ends the wait as closing does.
  void WaitForKeyOrClose(HostInterrupts& host_stop);
  bool Closed() const { return closed_; }
  // What the pacing achieved, for --pacing-stats, with the processor's figures.
  std::string PacingReport() const;
  void KeepProcessorFigures(std::string text) { processor_figures_ = std::move(text); }

  // Finishes the video that Shift+F12 started, if one runs.
  void FinishCapture() { capture_.Finish(); }
  // Whether a --window-shot or a video of the window could not be written.
  bool RecordingFailed() const { return shot_failed_ || capture_.Failed(); }

  bool WantsPixels(std::int64_t) override { return true; }
  void OnFrame(const platform::FrameView& frame) override;
  // The card's sound, for the sound device and the video of the window.
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;

 private:
  void PumpEvents();
  void OnKey(const SDL_KeyboardEvent& key);
  void Send(const std::vector<std::uint8_t>& bytes);
  void ReleaseHeldKeys();
  bool Screenshot(const std::filesystem::path& path, bool say);
  std::filesystem::path NextScreenshotName() const;
  void Measure(HostNanos presented);

  Options options_;
  std::unique_ptr<WindowDisplay> display_;
  std::unique_ptr<Pacing> pacing_;
  std::unique_ptr<WindowAudio> audio_;
  platform::Machine* m_ = nullptr;
  bool closed_ = false;
  HeldKeys held_;
  VideoCapture capture_;
  bool shot_failed_ = false;
  std::string processor_figures_;

  // Measurements, counted from the third second on.
  HostNanos started_ = 0;
  HostNanos last_present_ = 0;
  std::int64_t frames_ = 0, presents_ = 0, intervals_ = 0;
  double interval_sum_ = 0, interval_min_ = 1e18, interval_max_ = 0;
  std::int64_t queue_samples_ = 0;
  double queue_sum_ = 0, queue_min_ = 1e18, queue_max_ = 0;
  double held_sum_ = 0;  // the resampler's, in ms
};

// Opens the window for a run. The threads started while it opens (the sound's, those of
// a sound server's client or a graphics driver) keep the stop signals blocked, so that
// Ctrl+C, SIGTERM and SIGHUP come to the machine's thread and stop the run cleanly there.
std::unique_ptr<WindowFrontEnd> OpenWindow(const Options& options);

// Runs the intro in a window; the exit code as RunIntro gives it, or kExitHostError when
// no window can be opened.
int RunWindow(const Options& options, std::ostream& screen, bool ansi);

}  // namespace qor::frontend
