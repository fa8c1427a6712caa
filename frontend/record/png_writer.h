// PNG files of display frames (libpng), with a pHYs chunk that gives the pixels the
// aspect ratio of a 4:3 screen (5:6 for 640 x 400, 20:27 for 720 x 400).
//
// A frame of at most 256 colours (every frame the card shows: 256 in the graphics modes,
// 16 in text mode) is written with a palette, 8 bits a pixel, or 4 bits at most 16
// colours; the palette lists the colours in the order they first appear. Other frames
// are written as 8-bit RGB.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host_output.h"
#include "platform/sinks.h"

namespace qor {

// Encodes `frame` into the file `out` (not yet committed); false, with the reason in
// out.error(), when it cannot.
bool EncodePng(platform::HostOutput& out, const platform::FrameView& frame);

// Writes `frame` to `path` through the host output door: a file of that name is always
// whole, and one that stood there stays as it was when the write fails; false then,
// with the reason in `error`.
bool WritePng(const std::filesystem::path& path, const platform::FrameView& frame,
              std::string* error = nullptr);

}  // namespace qor
