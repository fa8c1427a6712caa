// What a 70 Hz window costs the host before anything is emulated or drawn: a program
// that shows a 640 × 480 picture changing every frame the way `qor` shows its own where
// the processor draws (into the window's pixels, then handed to the display server), takes
// the host's events once a frame and queues a frame's worth of silence for the sound
// device. With --still it shows its picture once and then only waits, takes the events
// and queues silence: a window whose picture stands. It runs until it is closed or
// interrupted (SIGINT); `window.sh` runs it beside `qor` and reports both.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr auto kFramePeriod = std::chrono::nanoseconds(14'268'000);  // 70.09 Hz
constexpr int kRate = 48000;
constexpr int kFramesOfSound = kRate * 14'268 / 1'000'000;

class Floor {
 public:
  bool Open() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return false;
    window_ = SDL_CreateWindow("window floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth, kHeight, 0);
    if (!window_) return false;
    SDL_AudioSpec want{}, got{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audio_ != 0) SDL_PauseAudioDevice(audio_, 0);
    // Two pictures, shown in turn, so that every row changes every frame.
    for (int k = 0; k < 2; ++k) pictures_[k].assign(kWidth * kHeight, k ? 0x203040u : 0x405060u);
    silence_.assign(kFramesOfSound * 2, 0);
    return true;
  }

  void Run(bool still) {
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t frame = 0; !closed_; ++frame) {
      next += kFramePeriod;
      std::this_thread::sleep_until(next);
      TakeEvents();
      if (!still || frame == 0) Show(pictures_[frame & 1]);
      if (audio_ != 0)
        SDL_QueueAudio(audio_, silence_.data(),
                       static_cast<Uint32>(silence_.size() * sizeof silence_[0]));
    }
  }

  ~Floor() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

 private:
  void TakeEvents() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      if (e.type == SDL_QUIT) closed_ = true;
  }

  void Show(const std::vector<std::uint32_t>& picture) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || s->w != kWidth || s->h != kHeight || s->format->BytesPerPixel != 4) return;
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch,
                  picture.data() + static_cast<std::size_t>(y) * kWidth, kWidth * 4);
    SDL_UpdateWindowSurface(window_);
  }

  SDL_Window* window_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  std::vector<std::uint32_t> pictures_[2];
  std::vector<std::int16_t> silence_;
  bool closed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool still = argc > 1 && std::strcmp(argv[1], "--still") == 0;
  Floor floor;
  if (!floor.Open()) {
    std::fprintf(stderr, "window_floor: %s\n", SDL_GetError());
    return 1;
  }
  floor.Run(still);
  return 0;
}
