// What leaves the machine for the host: finished display frames and the sound card's
// output. Front ends implement these; the machine calls them from inside its clock,
// so a front end that must keep pace with real time can wait there.
#pragma once

#include <cstdint>
#include <span>

#include "platform/time.h"

namespace qor::platform {

struct FrameView {
  std::int64_t number = 0;             // display frames since power-on, from 0
  Time time = 0;                       // when the frame's last displayed line ended
  int width = 0;                       // 640 for the 256-colour modes, 720 for text mode
  int height = 0;                      // 400
  std::span<const std::uint32_t> rgb;  // 0x00RRGGBB, row by row; empty when not rendered
  // Per row, when known: 1 where the row is known to be the row above again (the card
  // showed the same memory with the same settings, as the 256-colour modes show every
  // row twice). A 0 says nothing; empty: not known.
  std::span<const std::uint8_t> repeats;
  // Per row, when known: 1 where the row is known to be as in the frame before (number
  // - 1), which was drawn too. A 0 says nothing; empty: not known.
  std::span<const std::uint8_t> unchanged;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Whether frames must be drawn at all (a sink that only counts frames says no).
  virtual bool WantsPixels(std::int64_t frame_number) = 0;
  virtual void OnFrame(const FrameView& frame) = 0;
};

struct AudioFormat {
  int rate = 0;      // samples (stereo: frames) per second, to the nearest whole hertz
  int channels = 1;  // 1 or 2
  // The card's analog output: its DAC holds each sample for the sample's whole period,
  // and a second-order (Butterworth) low-pass at this corner smooths the steps; 0: none.
  int lowpass_hz = 0;
  // A sample's (stereo: frame's) exact period, of which `rate` is the rounded inverse
  // (the card's are whole microseconds: 46 for its 21739 Hz); 0: exactly 1 / rate.
  Time frame_period = 0;
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
  // The same samples, whatever the analog output does with them.
  bool SameSamples(const AudioFormat& other) const {
    return rate == other.rate && channels == other.channels && FramePeriod() == other.FramePeriod();
  }
  Time FramePeriod() const {
    return frame_period > 0 ? frame_period : rate > 0 ? kPicosPerSecond / rate : 0;
  }
  // Samples (frames) per second, exactly.
  double ExactRate() const {
    return frame_period > 0
               ? static_cast<double>(kPicosPerSecond) / static_cast<double>(frame_period)
               : rate;
  }
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Unsigned 8-bit samples, interleaved left/right in stereo, starting at `start`.
  virtual void OnAudio(Time start, AudioFormat format, std::span<const std::uint8_t> samples) = 0;
};

}  // namespace qor::platform
