// The shape of a recorded video: its picture size and frame rate.
#pragma once

namespace qor::frontend {

struct VideoSettings {
  static constexpr int kDefaultWidth = 1440, kDefaultHeight = 1080;  // 4:3
  int width = kDefaultWidth, height = kDefaultHeight;                // both even
  int fps = 0;  // 0: the machine's own 70.086 frames per second; otherwise 1 to 70
};

}  // namespace qor::frontend
