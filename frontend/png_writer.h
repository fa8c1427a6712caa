// PNG files of display frames (libpng): 8-bit RGB, with a pHYs chunk that gives the
// pixels the aspect ratio of a 4:3 screen (5:6 for 640 x 400, 20:27 for 720 x 400).
#pragma once

#include <filesystem>

#include "platform/sinks.h"

namespace qor {

// Writes `frame` to `path`; false (and no file left behind) when it cannot.
bool WritePng(const std::filesystem::path& path, const platform::FrameView& frame);

}  // namespace qor
