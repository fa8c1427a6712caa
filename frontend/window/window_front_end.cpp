#include "frontend/window/window_front_end.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "frontend/cpu_stats.h"
#include "frontend/headless.h"
#include "frontend/host/host_interrupts.h"
#include "frontend/record/png_writer.h"
#include "frontend/window/window_keys.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::frontend {

namespace {

const platform::Time kFramePeriod = platform::Vga::FrameStart(1);
// The pacing's waits: one sleep each, of at most this. The host's events are taken after
// it, just before the machine runs on: a key cannot reach the machine any earlier, as
// the machine stands still while it waits.
constexpr HostNanos kWaitSlice = 20'000'000;
// Frames after the program's end that bring its final screen to the window.
constexpr int kFinalFrames = 3;
constexpr HostNanos kMeasureFrom = 3'000'000'000;

}  // namespace

HostNanos HostNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

WindowFrontEnd::WindowFrontEnd(const Options& options)
    : options_(options), capture_(options.sound_output) {
  WindowDisplay::Settings ds;
  ds.scale = options.scale;
  ds.integer_scale = options.integer_scale;
  ds.fullscreen = options.fullscreen;
  display_ = std::make_unique<WindowDisplay>(ds);
  Pacing::Settings ps;
  ps.frame_period = kFramePeriod;
  ps.refresh_hz = display_->RefreshRate();
  pacing_ = std::make_unique<Pacing>(ps);
  audio_ = std::make_unique<WindowAudio>(options.mute, options.sound_output, *pacing_, &HostNow);
}

WindowFrontEnd::~WindowFrontEnd() = default;

void WindowFrontEnd::OnFrame(const platform::FrameView& frame) {
  display_->SetFrame(frame);
  capture_.OnFrame(frame);
  for (const auto& [number, path] : options_.window_shots)
    if (number == frame.number && !Screenshot(path, false)) shot_failed_ = true;
  // The host's events after each slice of the wait, or once when there is none: every
  // look at them is a round of messages with the display server.
  HostNanos now = HostNow();
  bool pumped = false;
  for (;;) {
    now = HostNow();
    audio_->ReportPosition(now);
    HostNanos wait = pacing_->WaitBefore(frame.time, now);
    if (wait <= 0) break;
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(wait, kWaitSlice)));
    PumpEvents();
    pumped = true;
  }
  if (!pumped) {
    PumpEvents();
    now = HostNow();
  }
  ++frames_;
  if (!display_->Changed()) return;  // an unchanged picture is not drawn again
  if (!pacing_->ShouldPresent(frame.time + kFramePeriod, now)) return;
  display_->Present();
  HostNanos end = HostNow();
  pacing_->OnPresented(now, end);
  Measure(end);
}

void WindowFrontEnd::OnAudio(platform::Time start, platform::AudioFormat format,
                             std::span<const std::uint8_t> samples) {
  audio_->OnAudio(start, format, samples);
  capture_.OnAudio(start, format, samples);
}

void WindowFrontEnd::Measure(HostNanos presented) {
  if (started_ == 0) started_ = presented;
  ++presents_;
  if (presented - started_ < kMeasureFrom) {
    last_present_ = presented;
    return;
  }
  double interval = static_cast<double>(presented - last_present_) * 1e-6;
  last_present_ = presented;
  ++intervals_;
  interval_sum_ += interval;
  interval_min_ = std::min(interval_min_, interval);
  interval_max_ = std::max(interval_max_, interval);
  if (audio_->Playing() && audio_->FedUntil() > 0) {
    double queued = static_cast<double>(audio_->Queued()) * 1e-9;
    ++queue_samples_;
    queue_sum_ += queued;
    queue_min_ = std::min(queue_min_, queued);
    queue_max_ = std::max(queue_max_, queued);
    held_sum_ += static_cast<double>(audio_->Held()) * 1e-9;
  }
}

std::string WindowFrontEnd::PacingReport() const {
  char line[400];
  std::string out;
  if (intervals_ > 0) {
    std::snprintf(line, sizeof line,
                  "qor: pacing: drawn by %s, display %.2f Hz, %lld machine frames, %lld presented; "
                  "time between presents %.2f ms on average (%.2f to %.2f)\n",
                  display_->Drawing().c_str(), pacing_->RefreshHz(),
                  static_cast<long long>(frames_), static_cast<long long>(presents_),
                  interval_sum_ / static_cast<double>(intervals_), interval_min_, interval_max_);
    out += line;
  }
  if (queue_samples_ > 0) {
    std::snprintf(line, sizeof line,
                  "qor: sound: %.1f ms queued on average (%.1f to %.1f) plus the device's "
                  "buffer of %.1f ms and %.1f ms in the resampler (%s); clock rate %.5f of "
                  "the host's\n",
                  queue_sum_ / static_cast<double>(queue_samples_), queue_min_, queue_max_,
                  audio_->DeviceBufferMillis(), held_sum_ / static_cast<double>(queue_samples_),
                  SoundOutputName(options_.sound_output), pacing_->Rate());
    out += line;
  }
  return out + processor_figures_;
}

void WindowFrontEnd::PumpEvents() {
  // One look at the display server; then what it brought, without looking again.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          display_->Invalidate();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        OnKey(e.key);
        break;
      default:
        break;
    }
  }
  if (closed_ && m_) throw platform::MachineStop{"window closed"};
}

void WindowFrontEnd::OnKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (key.state != SDL_PRESSED) {
    Send(held_.Release(code));
    return;
  }
  // The window's own keys reach no further.
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (code == SDL_SCANCODE_F11 || (alt && code == SDL_SCANCODE_RETURN)) {
    if (!key.repeat) display_->ToggleFullscreen();
    return;
  }
  if (code == SDL_SCANCODE_F12) {
    if (key.repeat) return;
    if ((key.keysym.mod & KMOD_SHIFT) != 0) {
      capture_.Toggle(display_->LastFrame().number);
    } else {
      Screenshot(NextScreenshotName(), true);
    }
    return;
  }
  Send(held_.Press(code, key.keysym.sym, key.repeat != 0));
}

void WindowFrontEnd::Send(const std::vector<std::uint8_t>& bytes) {
  if (!m_) return;
  for (std::uint8_t b : bytes) m_->kbc().Send(b);
}

void WindowFrontEnd::ReleaseHeldKeys() {
  Send(held_.ReleaseAll());
}

std::filesystem::path WindowFrontEnd::NextScreenshotName() const {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  platform::FrameView f = display_->LastFrame();
  for (int i = 0;; ++i) {
    std::string name = "qor-frame-" + std::to_string(f.number);
    if (i > 0) name.append("-").append(std::to_string(i));
    name.append(".png");
    std::filesystem::path p = dir / name;
    if (!std::filesystem::exists(p, ec)) return p;
  }
}

bool WindowFrontEnd::Screenshot(const std::filesystem::path& path, bool say) {
  platform::FrameView f = display_->LastFrame();
  if (f.rgb.empty()) return true;
  if (std::string why; !WritePng(path, f, &why)) {
    std::cerr << "qor: could not save a screenshot: " << why << "\n";
    return false;
  }
  if (say)
    std::cerr << "qor: screenshot of frame " << f.number << " saved to " << path.string() << "\n";
  return true;
}

void WindowFrontEnd::ShowFinalScreen(platform::Machine& m, bool stopped) {
  if (stopped) {
    // A stopped show's picture ends with it. Run on, the machine would draw from the
    // registers as the stop left them, no longer set anew at the split and at the top of
    // each frame: the program's interrupts went with the program.
    display_->KeepFrame();  // the machine's frame goes with the machine
    m_ = nullptr;
    return;
  }
  m.SetFrameSink(this);
  try {
    m.Spend(kFramePeriod * kFinalFrames);
  } catch (const platform::MachineStop&) {
  }
  m.SetFrameSink(nullptr);
  display_->KeepFrame();
  ReleaseHeldKeys();
  m_ = nullptr;
}

void WindowFrontEnd::WaitForKeyOrClose(HostInterrupts& host_stop) {
  m_ = nullptr;
  display_->Present();
  while (!closed_) {
    if (host_stop.TakeRequest()) return;
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    if (e.type == SDL_QUIT) return;
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
      display_->Present();
    }
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      SDL_Scancode c = e.key.keysym.scancode;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      if (c == SDL_SCANCODE_F11 || (alt && c == SDL_SCANCODE_RETURN)) {
        display_->ToggleFullscreen();
        display_->Present();
      } else if (c == SDL_SCANCODE_F12) {
        Screenshot(NextScreenshotName(), true);
      } else if (PcKeyFor(c, e.key.keysym.sym, false) && c != SDL_SCANCODE_LCTRL &&
                 c != SDL_SCANCODE_RCTRL && c != SDL_SCANCODE_LALT && c != SDL_SCANCODE_RALT &&
                 c != SDL_SCANCODE_LSHIFT && c != SDL_SCANCODE_RSHIFT) {
        return;
      }
    }
  }
}

std::unique_ptr<WindowFrontEnd> OpenWindow(const Options& options) {
  StopSignalsHeld for_its_threads;
  return std::make_unique<WindowFrontEnd>(options);
}

int RunWindow(const Options& options, std::ostream& screen, bool ansi) {
  // The stop signals are held for the whole run, the window's end included: one that
  // comes after the machine's end, while a video of the window is finished or the last
  // picture waits for a key, ends the wait instead of the process (SIGHUP's default would
  // end it at once, the video and the pacing figures lost).
  HostInterrupts host_stop;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  std::unique_ptr<WindowFrontEnd> window;
  try {
    window = OpenWindow(options);
  } catch (const std::runtime_error& e) {
    std::cerr << "qor: " << e.what() << " (--headless runs without one)\n";
    SDL_Quit();
    return kExitHostError;
  }
  if (!window->audio().Status().empty()) std::cerr << "qor: " << window->audio().Status() << "\n";
  RunHooks hooks;
  hooks.frame_sink = window.get();
  hooks.audio_sink = window.get();
  hooks.attach = [&](platform::Machine& m) { window->Attach(m); };
  hooks.finished = [&](platform::Machine& m, bool stopped) {
    window->KeepProcessorFigures(CpuStatsText(m));
    window->ShowFinalScreen(m, stopped);
  };
  int code = RunIntro(options, screen, ansi, std::move(hooks));
  window->FinishCapture();
  if (!options.exit_at_end && !window->Closed() && code != kExitStopped)
    window->WaitForKeyOrClose(host_stop);
  if (window->RecordingFailed()) code = kExitHostError;
  if (options.pacing_stats) std::cerr << window->PacingReport();
  window.reset();
  SDL_Quit();
  return code;
}

}  // namespace qor::frontend
