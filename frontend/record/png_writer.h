// PNG files of display frames (libpng), with a pHYs chunk that gives the pixels the
// aspect ratio of a 4:3 screen (5:6 for 640 x 400, 20:27 for 720 x 400).
//
// A frame of at most 256 colours (every frame the card shows: 256 in the graphics modes,
// 16 in text mode) is written with a palette, 8 bits a pixel, or 4 bits at most 16
// colours; the palette lists the colours in the order they first appear. Other frames
// are written as 8-bit RGB.
#pragma once

#include <filesystem>

#include "platform/sinks.h"

namespace qor {

// Writes `frame` to `path` as it stands; false (and no file left behind) when it cannot.
bool WritePngFile(const std::filesystem::path& path, const platform::FrameView& frame);

// The name a file is written under until it is complete: `path` with ".part" added.
std::filesystem::path PartName(const std::filesystem::path& path);

// Writes `frame` under PartName(path) and renames it to `path` once complete, so a file
// of that name is always whole; false (and neither file left) when it cannot.
bool WritePng(const std::filesystem::path& path, const platform::FrameView& frame);

}  // namespace qor
