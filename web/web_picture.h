// The machine's display frame as the page's canvas takes it: RGBA bytes, opaque. Only
// the rows that can differ from the picture held are converted again, and the picture
// knows which rows changed since it was last shown.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sinks.h"

namespace qor::web {

class WebPicture {
 public:
  // Takes a frame; a frame without pixels keeps the picture as it is.
  void Take(const platform::FrameView& frame);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::int64_t Number() const { return number_; }
  // Four bytes a pixel (red, green, blue, 255), row by row.
  const std::uint8_t* Rgba() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
  // The rows changed since the last MarkShown: [first, end); first == end when none.
  int FirstChanged() const { return first_changed_; }
  int EndChanged() const { return end_changed_; }
  void MarkShown() { first_changed_ = end_changed_ = 0; }

 private:
  void Changed(int row);

  int width_ = 0, height_ = 0;
  std::int64_t number_ = -1;
  std::vector<std::uint32_t> pixels_;  // RGBA bytes in memory order
  int first_changed_ = 0, end_changed_ = 0;
};

}  // namespace qor::web
