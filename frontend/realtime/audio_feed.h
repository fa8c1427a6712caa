// The card's output timeline fed to a host sound device that plays a queue: converted to
// the device's rate and format (a SoundConverter, as `--sound-output` chooses) and queued.
// It is also the pacing's sound clock: it knows up to which machine time sound has been
// handed to the device and how much of it still waits there. What the converter holds
// back counts as handed over: the converter keeps time exactly, so the clock cannot
// drift by it, and the device's queue keeps the pacing's whole lead whatever the
// converter holds (libsoxr's blocks reach 90 ms from 5000 Hz); it adds to the sound's
// latency instead, which Held() tells.
//
// Sound that arrives while the device's queue is dry (at the first sound, after a stall)
// starts with the sample that is due now: older samples are past and are dropped, so the
// queue holds the pacing's lead and not the machine's whole silent history. A short hole
// in the card's timeline (its format changed) is filled with silence, which keeps time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frontend/realtime/pacing.h"
#include "frontend/sound_output/sound_converter.h"
#include "platform/sinks.h"

namespace qor::frontend {

// A host sound device that plays what is queued on it: 16-bit stereo at its own rate.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual int Rate() const = 0;
  virtual void Queue(std::span<const std::int16_t> stereo) = 0;
  // Frames queued and not played yet.
  virtual std::int64_t QueuedFrames() const = 0;
};

class AudioFeed : public platform::AudioSink {
 public:
  // `converter` turns the card's output into the device's rate.
  AudioFeed(AudioDevice& device, Pacing& pacing, HostNanos (*clock)(),
            std::unique_ptr<SoundConverter> converter);

  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;
  // Hands the device's position to the pacing.
  void ReportPosition(HostNanos now);
  // Sound still waiting on the device, in machine time.
  platform::Time Queued() const;
  // Up to where the device, or the converter on its way, has been given the card's sound,
  // in machine time.
  platform::Time FedUntil() const { return fed_until_; }
  // What the converter holds back, in machine time.
  platform::Time Held() const { return converter_->Held(); }

 private:
  void Queue(platform::AudioFormat format, std::span<const std::uint8_t> samples);

  AudioDevice& device_;
  Pacing& pacing_;
  HostNanos (*clock_)();
  std::unique_ptr<SoundConverter> converter_;
  bool fed_ = false;
  platform::Time fed_until_ = 0;  // the end of what the converter was given
  std::vector<std::int16_t> out_;
};

}  // namespace qor::frontend
