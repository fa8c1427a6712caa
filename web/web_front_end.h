// The intro in a web page: the machine's display on the page's canvas, its sound through
// the page's Web Audio, the page's keys. The machine runs where the page called it; at
// the end of each display frame, when the machine is ahead of its time, the front end
// shows the frame and returns to the browser until the display's next refresh (the
// module is built with Asyncify, so the program's call stack waits there as it is).
// Keys arrive while it waits, as the window takes its events there; each reaches the
// machine when the next display frame starts (LiveKeys), as a key script would send it.
//
// Paced, the machine keeps its 70.09 frames per second by the same Pacing as the window:
// the page's sound clock leads once the sound runs, the host's clock before. At every
// refresh the newest finished frame is shown, so a 60 Hz display shows six frames of
// seven and never two refreshes the same frame while a new one was due.
//
// The page can stop a paced run at a refresh (to start it again on a fresh machine).
//
// Unpaced (a frame asked for), the machine runs as fast as it can to that frame, shows
// it and stops; it lets the browser breathe every tenth of a second. Asked to play on
// from that frame, it holds there until the page lets it go (the visitor's first
// gesture, which starts the sound), and runs on paced.
//
// Sound: the browser resamples by itself, so the page's sound device is opened at the
// rate of what the front end hands it, and the card's output goes there through the
// output stage of the chosen `--sound-output` alone (frontend/sound_output): for `card`
// the card's model at its multiple of the card's rate, for `clean` the card's samples at
// the card's rate; `linear` resamples to the device's own rate by straight lines, as the
// window does. A rate the browser will not open falls back to `linear`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/realtime/audio_feed.h"
#include "frontend/realtime/pacing.h"
#include "frontend/sound_output/sound_output.h"
#include "platform/sinks.h"
#include "web/live_keys.h"
#include "web/web_picture.h"

namespace qor::platform {
class Machine;
}

namespace qor::web {

// The page's sound device, once the page's sound runs; or, recording, the card's output
// handed to the page as it is.
class PageSound : public platform::AudioSink, private frontend::AudioDevice {
 public:
  PageSound(frontend::Pacing& pacing, frontend::SoundOutput mode) : pacing_(pacing), mode_(mode) {}
  // Asks the page for the sound device the card's output needs, and starts feeding it
  // once it runs.
  void Poll();
  void SetMode(frontend::SoundOutput mode);
  void Record() { recording_ = true; }
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;
  void ReportPosition(frontend::HostNanos now) {
    if (feed_) feed_->ReportPosition(now);
  }
  platform::Time Queued() const { return feed_ ? feed_->Queued() : 0; }

 private:
  int Rate() const override { return rate_; }
  void Queue(std::span<const std::int16_t> stereo) override;
  std::int64_t QueuedFrames() const override;
  // The device's rate that the mode needs for the card's format; 0: the device's own.
  int WantedRate() const;

  frontend::Pacing& pacing_;
  frontend::SoundOutput mode_;
  bool recording_ = false;
  platform::AudioFormat format_{};  // the card's, of the last chunk
  int asked_ = -1;                  // the rate asked of the page last
  int rate_ = 0;
  std::unique_ptr<frontend::AudioFeed> feed_;
};

class WebFrontEnd : public platform::FrameSink {
 public:
  // stop_frame: the display frame to run to unpaced and stop at, or with `play_on` to
  // play on from paced; below 0, paced from the start. `sound`: the sound's output.
  WebFrontEnd(std::int64_t stop_frame, bool play_on, frontend::SoundOutput sound);

  void Attach(platform::Machine& m) { m_ = &m; }
  PageSound& sound() { return sound_; }

  bool WantsPixels(std::int64_t number) override;
  void OnFrame(const platform::FrameView& frame) override;

  // A key of the page went down or up; false for a key the PC's keyboard does not have.
  bool Key(std::string_view code, std::string_view key, bool down, bool repeat);
  // The page lost the keyboard: every key held goes up.
  void ReleaseKeys();

  // After the program's end: runs the machine a few frames on so that the page has the
  // final screen, then lets go of the machine.
  void ShowFinalScreen(platform::Machine& m);
  // The frame asked for was shown (and the machine stopped there).
  bool Reached() const { return reached_; }

  // The visitor's keys so far up to display frame `last`, as a key script (the text stays
  // until the next call), and how many keys it leaves out (those without a name in the
  // key script).
  const char* KeyScript(std::int64_t last) {
    script_ = live_.Script(last);
    return script_.c_str();
  }
  int KeysLeftOut(std::int64_t last) const { return live_.Unnamed(last); }

  // For the page's figures: the last frame's number and time, the sound waiting.
  std::int64_t FrameNumber() const { return last_number_; }
  platform::Time FrameTime() const { return last_time_; }
  platform::Time SoundQueued() const { return sound_.Queued(); }
  double PacingRate() const { return pacing_.Rate(); }

 private:
  void Present();
  void Send(const frontend::KeyEvent& event);
  void Paced(const platform::FrameView& frame);
  void Unpaced(const platform::FrameView& frame);

  std::int64_t stop_frame_;
  bool play_on_;
  bool final_ = false;
  bool reached_ = false;
  platform::Machine* m_ = nullptr;
  WebPicture picture_;
  frontend::Pacing pacing_;
  PageSound sound_;
  LiveKeys live_;
  std::string script_;
  frontend::HostNanos last_return_ = 0;  // when the browser last had its turn
  std::int64_t last_number_ = -1;
  platform::Time last_time_ = 0;
};

// The host's clock (the page's performance.now) in nanoseconds.
frontend::HostNanos PageNow();

}  // namespace qor::web
