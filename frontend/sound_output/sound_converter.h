// The card's output timeline (unsigned 8-bit at the card's rate, mono or stereo) turned
// into the host's sound: signed 16-bit stereo at the host's rate. Every converter keeps
// time exactly: over any stretch its output holds as much time as its input, less what
// it holds back (a filter's delay, a block in the making), which Held() tells; so a
// sound clock that counts the host's frames against the card's samples keeps its place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sinks.h"
#include "platform/time.h"

namespace qor::frontend {

class SoundConverter {
 public:
  virtual ~SoundConverter() = default;
  // Appends the output for `in` (interleaved left and right when stereo) to `out` (left
  // and right). A chunk in another layout than the one before (rate, channels) ends the
  // sound before it and starts afresh; one of another analog output goes on.
  virtual void Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
                       std::vector<std::int16_t>& out) = 0;
  // The machine time taken in and not given out yet.
  virtual platform::Time Held() const = 0;
  // The sound's end: appends what is held back, as if the last sample went on until its
  // filters have rung out. The next chunk starts afresh.
  virtual void Finish(std::vector<std::int16_t>& out) = 0;
};

// A level from -1 to 1 (the card's 0 to 255 as (byte - 128) / 128) as a 16-bit sample,
// clipped where a filter overshoots.
inline std::int16_t HostSample(float level) {
  const float v = std::clamp(level * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
}

}  // namespace qor::frontend
