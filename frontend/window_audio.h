// The window's sound: the card's output timeline, converted to the sound device's rate
// and format (LinearResampler) and queued on the device. It is also the pacing's sound
// clock: it knows up to which machine time sound has been handed to the device and how
// much of it still waits there.
//
// Sound that arrives while the device's queue is dry (at the first sound, after a stall)
// starts with the sample that is due now: older samples are past and are dropped, so the
// queue holds the pacing's lead and not the machine's whole silent history.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontend/pacing.h"
#include "frontend/window_resampler.h"
#include "platform/sinks.h"

namespace qor::frontend {

class WindowAudio : public platform::AudioSink {
 public:
  // Opens the default sound device unless `mute`; without one the machine runs silent
  // and Status() tells why.
  WindowAudio(bool mute, Pacing& pacing, HostNanos (*clock)());
  ~WindowAudio() override;
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  bool Playing() const { return device_ != 0; }
  const std::string& Status() const { return status_; }

  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;
  // Hands the device's position to the pacing.
  void ReportPosition(HostNanos now);
  // Sound still waiting on the device, in machine time.
  platform::Time Queued() const;
  platform::Time FedUntil() const { return fed_until_; }
  // The device's own buffer, played after the queue, in milliseconds.
  double DeviceBufferMillis() const {
    return device_ != 0 ? 1000.0 * spec_.samples / spec_.freq : 0;
  }

 private:
  void Queue(platform::AudioFormat format, std::span<const std::uint8_t> samples);

  Pacing& pacing_;
  HostNanos (*clock_)();
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  int frame_bytes_ = 0;
  std::string status_;
  LinearResampler resampler_;
  bool fed_ = false;
  platform::Time fed_until_ = 0;
  std::vector<std::int16_t> out_;
};

}  // namespace qor::frontend
