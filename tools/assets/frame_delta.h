// The animation's frame stream: each frame is a run count, a start offset and runs of
// control bytes against the picture the frame before left in video memory.
//   odd c:  (c >> 1) words follow and are copied; c = 1 copies nothing
//   even c: the position skips c bytes; c = 0 does nothing
// A run count of 0xFFFF ends the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qor::assets {

inline constexpr std::uint16_t kStreamEnd = 0xFFFF;
inline constexpr int kMaxRunBytes = 254;

// The frame that turns `before` into `after` (both 64000-byte pictures). The runs work on
// words from an even start, so no word ever reaches past the picture, and a one-word clean
// gap is copied rather than skipped (same size, one run fewer).
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> before,
                                      std::span<const std::uint8_t> after);

// Applies one frame at `pos` of `stream` to `picture`; returns the position behind it, or
// the position of the end mark when the word there is 0xFFFF. Throws std::runtime_error for
// a frame that runs past the stream or writes outside the picture.
std::size_t DecodeFrame(std::span<const std::uint8_t> stream, std::size_t pos,
                        std::span<std::uint8_t> picture);

// The whole stream for pictures[0..n-1], the first drawn onto a black screen, and the end mark.
std::vector<std::uint8_t> EncodeStream(const std::vector<std::vector<std::uint8_t>>& pictures);

// Offsets of each frame in the stream, plus the end mark's offset as the last entry.
std::vector<std::size_t> FrameOffsets(std::span<const std::uint8_t> stream);

// What one frame of a stream weighs when parts are evened out (the last frame comes with
// the end mark).
using FrameCost = std::function<std::size_t(std::span<const std::uint8_t> frame)>;

// Cuts the stream at frame boundaries into `pieces` consecutive parts of at most `limit`
// bytes each, with the largest sum of `cost` over a part's frames as small as the frames
// allow (by default a frame's cost is its size); the end mark stays in the last part.
// Returns an empty vector when no such cut exists.
std::vector<std::vector<std::uint8_t>> SplitStream(std::span<const std::uint8_t> stream, int pieces,
                                                   std::size_t limit,
                                                   const FrameCost& cost = nullptr);

}  // namespace qor::assets
