#include "frontend/window_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qor::frontend {

namespace {
constexpr int kBaseW = 640, kBaseH = 480;  // the picture at 4:3, once
constexpr const char* kTitle = "TORVA QOR INTRO";

std::runtime_error SdlError(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

// Whether the renderer's OpenGL is drawn by the processor (Mesa's llvmpipe or softpipe,
// as on a virtual X display): there, scaling the picture through OpenGL costs far more
// than SDL's own software renderer does.
bool OpenGlInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
      std::string(info.name).rfind("opengl", 0) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string s(reinterpret_cast<const char*>(name));
  return s.find("llvmpipe") != std::string::npos || s.find("softpipe") != std::string::npos ||
         s.find("Software Rasterizer") != std::string::npos;
}
}  // namespace

PictureRect FitPicture(int window_w, int window_h, int lines, bool whole_lines) {
  int w = window_w, h = window_w * 3 / 4;
  if (h > window_h) {
    h = window_h;
    w = window_h * 4 / 3;
  }
  if (whole_lines && lines > 0 && h >= lines) {
    h = h / lines * lines;
    w = h * 4 / 3;
  }
  return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

WindowDisplay::WindowDisplay(Settings settings) : settings_(settings) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw SdlError("cannot open a window");
  // Without a display SDL falls back to drawing off screen; unless that was asked for
  // (SDL_VIDEODRIVER), nobody would see the window.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open a window: no display found");
  }
  int scale = settings_.scale;
  if (scale <= 0) {
    scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kBaseW + 64 &&
        usable.h >= 2 * kBaseH + 64)
      scale = 2;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.hidden) flags |= SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseW * scale,
                             kBaseH * scale, flags);
  if (!window_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw SdlError("cannot open a window");
  }
  SDL_SetWindowMinimumSize(window_, kBaseW / 2, kBaseH / 2);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ && !std::getenv("SDL_RENDER_DRIVER") && OpenGlInSoftware(renderer_)) {
    // SDL's software renderer, its window surface handed to the display directly rather
    // than through OpenGL again.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw SdlError("cannot draw into the window");
  }
  if (settings_.fullscreen) ToggleFullscreen();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

WindowDisplay::~WindowDisplay() {
  if (texture_) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

double WindowDisplay::RefreshRate() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void WindowDisplay::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  changed_ = true;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // In full screen the window takes the keyboard where the host lets it, so that keys the
  // desktop would catch (Ctrl+Alt+Del among them, where allowed) reach the machine.
  SDL_SetWindowKeyboardGrab(window_, fullscreen_ ? SDL_TRUE : SDL_FALSE);
}

void WindowDisplay::SetFrame(const platform::FrameView& frame) {
  if (frame.rgb.empty()) return;
  const bool same = frame.width == texture_w_ && frame.height == texture_h_ && texture_ &&
                    std::equal(frame.rgb.begin(), frame.rgb.end(), pixels_.begin(), pixels_.end());
  if (same) {  // the window already has this picture
    last_ = frame;
    last_.rgb = pixels_;
    return;
  }
  changed_ = true;
  pixels_.assign(frame.rgb.begin(), frame.rgb.end());
  last_ = frame;
  last_.rgb = pixels_;
  if (!texture_ || texture_w_ != frame.width || texture_h_ != frame.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 frame.width, frame.height);
    texture_w_ = frame.width;
    texture_h_ = frame.height;
    if (texture_)
      SDL_SetTextureScaleMode(texture_,
                              settings_.integer_scale ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
  if (texture_)
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                      frame.width * static_cast<int>(sizeof(std::uint32_t)));
}

void WindowDisplay::Present() {
  changed_ = false;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_) {
    PictureRect r = FitPicture(w, h, texture_h_, settings_.integer_scale);
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

platform::FrameView WindowDisplay::LastFrame() const {
  return last_;
}

}  // namespace qor::frontend
