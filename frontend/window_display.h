// The window that shows the machine's display: the frame as a streaming texture, drawn
// at 4:3 into the window (black bars where the window's shape differs), smoothly scaled,
// or by whole multiples of the 400 display lines with --integer-scale. Presents wait for
// the display's refresh (vertical sync), so a frame never tears.
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <string>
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

class WindowDisplay {
 public:
  struct Settings {
    int scale = 0;  // 0: as large as the desktop allows, up to twice 640 x 480
    bool integer_scale = false;
    bool fullscreen = false;
    bool hidden = false;
  };

  // Opens the window; throws std::runtime_error when no window can be opened.
  explicit WindowDisplay(Settings settings);
  ~WindowDisplay();
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  // The display's refresh rate in Hz; 0 when unknown.
  double RefreshRate() const;
  void ToggleFullscreen();
  bool Fullscreen() const { return fullscreen_; }

  // Keeps a copy of the frame's pixels and uploads them; a frame without pixels keeps
  // the last picture.
  void SetFrame(const platform::FrameView& frame);
  // Draws the last frame into the window and presents it (waits for the refresh).
  void Present();
  // Whether the window needs drawing again: the last frame differs from the picture last
  // presented, or the window was resized, uncovered or switched to or from full screen.
  bool Changed() const { return changed_; }
  void Invalidate() { changed_ = true; }
  // The last frame, as a frame view (empty before the first).
  platform::FrameView LastFrame() const;
  std::uint32_t WindowId() const { return SDL_GetWindowID(window_); }

 private:
  Settings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  bool fullscreen_ = false;
  bool changed_ = false;
  std::vector<std::uint32_t> pixels_;
  platform::FrameView last_{};
};

}  // namespace qor::frontend
