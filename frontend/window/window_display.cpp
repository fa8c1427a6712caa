#include "frontend/window/window_display.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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

// Whether the host has no graphics processor that OpenGL could use, known without loading
// OpenGL: on Linux a GPU's driver offers a device node (/dev/dri for the kernel's own
// drivers, /dev/nvidia0 for NVIDIA's), and Mesa can be told to draw in software.
bool NoGraphicsProcessor() {
#ifdef __linux__
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && std::strcmp(software, "0") != 0) return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return false;
  }
  return !std::filesystem::exists("/dev/nvidia0", ec);
#else
  return false;
#endif
}
}  // namespace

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
  // The window's own pixels (ours, or SDL's software renderer's) go to the display as
  // they are, not through an OpenGL texture that would load OpenGL for nothing.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // A renderer asked for by name (SDL_RENDER_DRIVER) is used as asked.
  const bool by_name = std::getenv("SDL_RENDER_DRIVER") != nullptr;
  if (!(!by_name && NoGraphicsProcessor() && OpenSurface()) && !OpenRenderer()) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw SdlError("cannot draw into the window");
  }
  if (settings_.fullscreen) ToggleFullscreen();
  Present();
}

// The window's own pixels, drawn by the processor and handed to the display as they are
// (not through a renderer again); only where they are 0x00RRGGBB, as the frames are.
bool WindowDisplay::OpenSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s || s->format->format != SDL_PIXELFORMAT_RGB888 || s->pitch % 4 != 0) return false;
  AdoptSurface(s);
  return true;
}

// A new window surface (the first, or one after a resize): black, and drawn whole.
void WindowDisplay::AdoptSurface(SDL_Surface* s) {
  surface_ = s;
  surface_w_ = s->w;
  surface_h_ = s->h;
  SDL_FillRect(s, nullptr, 0);
  picture_.SetTarget(surface_w_, surface_h_, !settings_.integer_scale);
  repaint_ = true;
}

bool WindowDisplay::OpenRenderer() {
  surface_ = nullptr;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ && !std::getenv("SDL_RENDER_DRIVER") && OpenGlInSoftware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (OpenSurface()) return true;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  return renderer_ != nullptr;
}

std::string WindowDisplay::Drawing() const {
  SDL_RendererInfo info;
  if (!renderer_) return "the processor";
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "SDL's renderer";
  return std::string("SDL's ") + info.name + " renderer";
}

WindowDisplay::~WindowDisplay() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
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
  if (!picture_.Take(frame)) return;  // the window already has this picture
  changed_ = true;
  if (!renderer_) return;
  const platform::FrameView kept = picture_.Frame();
  if (!texture_ || texture_w_ != kept.width || texture_h_ != kept.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 kept.width, kept.height);
    texture_w_ = kept.width;
    texture_h_ = kept.height;
    if (texture_)
      SDL_SetTextureScaleMode(texture_,
                              settings_.integer_scale ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
  if (texture_)
    SDL_UpdateTexture(texture_, nullptr, kept.rgb.data(),
                      kept.width * static_cast<int>(sizeof(std::uint32_t)));
}

void WindowDisplay::Present() {
  changed_ = false;
  if (renderer_) {
    PresentRenderer();
  } else {
    PresentSurface();
  }
}

void WindowDisplay::PresentRenderer() {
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

// Draws what changed into the window's surface (a new one after a resize) and hands the
// changed rows to the display; the whole surface after an uncovering, or when asked to
// present with nothing changed.
void WindowDisplay::PresentSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  if (s != surface_ || s->w != surface_w_ || s->h != surface_h_) AdoptSurface(s);
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  const std::vector<RowBand> bands =
      picture_.Draw(static_cast<std::uint32_t*>(s->pixels), s->pitch / 4);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (repaint_ || bands.empty()) {
    repaint_ = false;
    SDL_UpdateWindowSurface(window_);
    return;
  }
  std::vector<SDL_Rect> rects;
  rects.reserve(bands.size());
  for (const RowBand& b : bands) rects.push_back({0, b.first, surface_w_, b.count});
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

}  // namespace qor::frontend
