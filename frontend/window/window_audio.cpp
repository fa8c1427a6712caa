#include "frontend/window/window_audio.h"

#include <SDL.h>

#include "frontend/sound_output/host_converter.h"

namespace qor::frontend {

namespace {
constexpr int kDeviceRate = 48000;
constexpr Uint16 kDeviceSamples = 512;  // about 11 ms a buffer
}  // namespace

WindowAudio::WindowAudio(bool mute, SoundOutput mode, Pacing& pacing, HostNanos (*clock)()) {
  if (mute) {
    status_ = "sound is off (--mute)";
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    status_ = std::string("no sound device (") + SDL_GetError() + "); running silent";
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceSamples;
  // SDL itself converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, 0);
  if (device_ == 0) {
    status_ = std::string("no sound device (") + SDL_GetError() + "); running silent";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  frame_bytes_ = spec_.channels * static_cast<int>(SDL_AUDIO_BITSIZE(spec_.format) / 8);
  feed_ = std::make_unique<AudioFeed>(static_cast<AudioDevice&>(*this), pacing, clock,
                                      MakeHostConverter(mode, spec_.freq));
  SDL_PauseAudioDevice(device_, 0);
}

WindowAudio::~WindowAudio() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

std::int64_t WindowAudio::QueuedFrames() const {
  return SDL_GetQueuedAudioSize(device_) / frame_bytes_;
}

void WindowAudio::Queue(std::span<const std::int16_t> stereo) {
  SDL_QueueAudio(device_, stereo.data(), static_cast<Uint32>(stereo.size_bytes()));
}

}  // namespace qor::frontend
