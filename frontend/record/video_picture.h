// A display frame as a picture of a video: scaled by area (frontend/area_scaler.h) to the
// video's size, as ffmpeg takes raw video: Y'CbCr of BT.709 in the studio range (Y' 16 to
// 235, Cb and Cr 16 to 240) in three planes, the chroma at half the size on both axes
// (4:2:0, each chroma sample the mean over its 2 x 2 pixels); or RGB unchanged for a
// lossless video (B, G, R and a zero byte a pixel, as ffmpeg's bgr0).
//
// A video size that is not 4:3 gets the picture at 4:3, as large as fits, in the middle,
// with black bars beside it or above and below: the display's pixels keep their shape.
//
// The colours are converted before the scaling, on the frame's own pixels (the conversion
// is linear, so mixing before or after it gives the same), which is less work than
// converting the larger picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/record/area_scaler.h"
#include "platform/sinks.h"

namespace qor::frontend {

enum class PictureFormat { kYuv420, kBgr0 };

// ffmpeg's name of the format: yuv420p or bgr0.
const char* FfmpegPixelFormat(PictureFormat format);

// Makes pictures of one size and format from frames of any size. Holds its buffers: one
// maker per thread.
class VideoPicture {
 public:
  // 4:2:0 needs an even width and height.
  VideoPicture(int width, int height, PictureFormat format);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The length of one picture: its three planes one after the other, or its pixels.
  std::size_t Bytes() const;

  // Writes the picture of a frame with pixels into `out` (Bytes() long).
  void Make(const platform::FrameView& frame, std::uint8_t* out);

 private:
  void Prepare(int from_w, int from_h);
  // Copies a plane of the inner picture into its place in `out`, a plane of the whole
  // picture `sub` times smaller on each axis, with `black` around it.
  void Place(const std::uint8_t* inner, int sub, std::uint8_t black, std::uint8_t* out) const;

  int width_, height_;
  PictureFormat format_;
  int chroma_w_, chroma_h_;
  int inner_w_, inner_h_, left_, top_;  // the 4:3 picture inside, at even places
  std::vector<std::uint8_t> inner_;     // one plane of it, when it does not fill the picture
  std::unique_ptr<PlaneScaler> full_, chroma_;  // for the last frame size seen (4:2:0)
  std::vector<std::uint8_t> planes_;            // the frame's three planes, its own size
  std::vector<std::uint8_t> rgb_;               // R, G and B planes scaled, for bgr0
};

}  // namespace qor::frontend
