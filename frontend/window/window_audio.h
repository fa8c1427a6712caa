// The window's sound: SDL's default sound device, fed with the card's output timeline
// by an AudioFeed, which is also the pacing's sound clock, through the converter of the
// chosen `--sound-output`.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "frontend/realtime/audio_feed.h"
#include "frontend/realtime/pacing.h"
#include "frontend/sound_output/sound_output.h"
#include "platform/sinks.h"

namespace qor::frontend {

class WindowAudio : public platform::AudioSink, private AudioDevice {
 public:
  // Opens the default sound device unless `mute`; without one the machine runs silent
  // and Status() tells why.
  WindowAudio(bool mute, SoundOutput mode, Pacing& pacing, HostNanos (*clock)());
  ~WindowAudio() override;
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool Playing() const { return device_ != 0; }
  const std::string& Status() const { return status_; }

  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override {
    if (feed_) feed_->OnAudio(start, format, samples);
  }
  // Hands the device's position to the pacing.
  void ReportPosition(HostNanos now) {
    if (feed_) feed_->ReportPosition(now);
  }
  // Sound still waiting on the device, in machine time.
  platform::Time Queued() const { return feed_ ? feed_->Queued() : 0; }
  platform::Time FedUntil() const { return feed_ ? feed_->FedUntil() : 0; }
  // Sound the converter holds back, in machine time.
  platform::Time Held() const { return feed_ ? feed_->Held() : 0; }
  // The device's own buffer, played after the queue, in milliseconds.
  double DeviceBufferMillis() const {
    return device_ != 0 ? 1000.0 * spec_.samples / spec_.freq : 0;
  }

 private:
  int Rate() const override { return spec_.freq; }
  void Queue(std::span<const std::int16_t> stereo) override;
  std::int64_t QueuedFrames() const override;

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  int frame_bytes_ = 0;
  std::string status_;
  std::unique_ptr<AudioFeed> feed_;
};

}  // namespace qor::frontend
