// The window that shows the machine's display, at 4:3 (black bars where the window's
// shape differs), smoothly scaled, or by whole multiples of the 400 display lines with
// --integer-scale.
//
// Where the host has a graphics processor the frame goes to it as a streaming texture
// and presents wait for the display's refresh (vertical sync), so a frame never tears.
// Where it has none (no device for one, or OpenGL turns out to be drawn by the
// processor, as on a virtual X display), scaling through a renderer would cost the
// processor the whole window every frame: the picture is scaled into the window's own
// pixels instead (PictureScaler), only the rows that changed, and only those are handed
// to the display. Without OpenGL loaded the window also needs a fraction of the memory.
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <string>

#include "frontend/window/picture_scaler.h"
#include "platform/sinks.h"

namespace qor::frontend {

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

  // What draws the picture: "the processor" or "SDL's NAME renderer".
  std::string Drawing() const;

  // Takes the frame to show (and uploads it to the renderer); its pixels must stay as
  // they are until the next SetFrame or KeepFrame. A frame without pixels keeps the last
  // picture.
  void SetFrame(const platform::FrameView& frame);
  // Copies the last frame, to be shown and saved after its pixels are gone.
  void KeepFrame() { picture_.Keep(); }
  // Draws the last frame into the window and presents it (a renderer waits for the
  // refresh).
  void Present();
  // Whether the window needs drawing again: the last frame differs from the picture last
  // presented, or the window was resized, uncovered or switched to or from full screen.
  bool Changed() const { return changed_; }
  void Invalidate() {
    changed_ = true;
    repaint_ = true;
  }
  // The last frame, as a frame view (empty before the first).
  platform::FrameView LastFrame() const { return picture_.Frame(); }
  std::uint32_t WindowId() const { return SDL_GetWindowID(window_); }

 private:
  bool OpenRenderer();
  bool OpenSurface();
  void AdoptSurface(SDL_Surface* s);
  void PresentRenderer();
  void PresentSurface();

  Settings settings_;
  SDL_Window* window_ = nullptr;
  // Drawn by a renderer: its texture holds the frame.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  // Drawn by the processor into the window's surface.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  bool repaint_ = false;  // the whole surface goes to the display again
  bool fullscreen_ = false;
  bool changed_ = false;
  PictureScaler picture_;
};

}  // namespace qor::frontend
