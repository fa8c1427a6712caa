// The machine's picture in a window that the processor draws: the display frames scaled
// into the window's own pixels, where only the window rows whose frame rows changed
// since the last drawing (as the card tells) are drawn again. Most of a show's frames
// change a part of the picture only, and in the 256-colour modes every frame row is
// shown twice, so a drawing costs little more than copying what changed.
//
// Smooth scaling weighs the two nearest frame pixels, to the nearest quarter (horizontally,
// then vertically); sharp scaling takes the nearest one. Pixels are 0x00RRGGBB, as the
// frames have them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sinks.h"

namespace qor::frontend {

struct PictureRect {
  int x, y, w, h;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// Where the 4:3 picture of `lines` display lines goes in a window of the given size:
// as large as fits, centred; with `whole_lines` its height a whole multiple of `lines`
// where the window has room for one, smoothly fitted otherwise.
PictureRect FitPicture(int window_w, int window_h, int lines, bool whole_lines);

// Target rows [first, first + count) that a drawing changed.
struct RowBand {
  int first = 0, count = 0;
  friend bool operator==(const RowBand&, const RowBand&) = default;
};

class PictureScaler {
 public:
  // Takes the frame to draw from; its pixels must stay as they are until the next Take
  // or Keep (the machine's frame, during the frame's hand-over). Notes which of its rows
  // may differ from the frame taken before: all but those the card says are as in that
  // frame. Returns whether any may (a frame of another size differs everywhere). A frame
  // without pixels changes nothing.
  bool Take(const platform::FrameView& frame);
  // Copies the frame taken, so that it can be drawn and shown after its pixels are gone.
  void Keep();
  // The frame taken last (no pixels before the first).
  platform::FrameView Frame() const;

  // The target's size: the next drawing draws it all, the bars around the picture black.
  // Smooth: the picture as large as fits, smoothly scaled; otherwise its height a whole
  // multiple of the display lines where the target has room, nearest pixels.
  void SetTarget(int target_w, int target_h, bool smooth);
  // Draws into the target (row by row, `pitch` pixels apart) what changed since the last
  // drawing; returns the changed target rows, in order.
  std::vector<RowBand> Draw(std::uint32_t* target, int pitch);

 private:
  struct Tap {
    int index = 0;   // the nearer frame pixel (row) before the target's
    int weight = 0;  // of the next one, in 256ths
  };
  static std::vector<Tap> Taps(int from, int to, bool smooth);
  void Layout();
  const std::uint32_t* Row(int row) const;
  void ScaleRow(int row);

  // The frame taken, its pixels in pixels_ once kept.
  platform::FrameView frame_{};
  bool owned_ = false;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> repeats_;  // of the frame taken
  std::vector<std::uint8_t> changed_;  // per frame row, since the last drawing
  // The target.
  int target_w_ = 0, target_h_ = 0;
  bool smooth_ = true;
  bool full_ = true;  // everything is drawn next time
  // The layout for the frame's size in the target.
  int laid_w_ = 0, laid_h_ = 0;
  PictureRect rect_{};
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> wide_;  // frame rows scaled to the picture's width
};

}  // namespace qor::frontend
