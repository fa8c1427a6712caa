#include "frontend/window_audio.h"

#include <SDL.h>

#include <algorithm>

namespace qor::frontend {

namespace {
constexpr int kDeviceRate = 48000;
constexpr Uint16 kDeviceSamples = 512;  // about 11 ms a buffer
constexpr std::uint8_t kSilence = 128;
// A hole in the card's timeline longer than this is not filled with silence.
constexpr platform::Time kLongestGap = platform::Millis(200);
}  // namespace

WindowAudio::WindowAudio(bool mute, Pacing& pacing, HostNanos (*clock)())
    : pacing_(pacing), clock_(clock), resampler_(kDeviceRate) {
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
  SDL_PauseAudioDevice(device_, 0);
}

WindowAudio::~WindowAudio() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

platform::Time WindowAudio::Queued() const {
  if (device_ == 0) return 0;
  std::int64_t bytes = SDL_GetQueuedAudioSize(device_);
  std::int64_t frames = bytes / frame_bytes_;
  return frames * platform::kPicosPerSecond / spec_.freq;
}

void WindowAudio::ReportPosition(HostNanos now) {
  if (device_ != 0 && fed_) pacing_.OnAudioPosition(now, fed_until_, Queued());
}

void WindowAudio::OnAudio(platform::Time start, platform::AudioFormat format,
                          std::span<const std::uint8_t> samples) {
  if (device_ == 0 || format.rate <= 0 || samples.empty()) return;
  const platform::Time frame_time = platform::kPicosPerSecond / format.rate;
  const auto frame_bytes = static_cast<std::size_t>(format.channels);
  std::size_t frames = samples.size() / frame_bytes;
  platform::Time end = start + static_cast<platform::Time>(frames) * frame_time;

  // Where the new sound begins: after what was fed already, and not before what is heard
  // now when the device has run dry.
  platform::Time from = start;
  if (fed_) from = std::max(from, fed_until_);
  if (!fed_ || Queued() == 0) from = std::max(from, pacing_.HeardAt(clock_()));
  if (from >= end) return;
  if (fed_ && from > fed_until_ && from - fed_until_ <= kLongestGap && Queued() > 0) {
    // A hole in the timeline (the card's format changed): silence keeps the time.
    auto gap = static_cast<std::size_t>((from - fed_until_) / frame_time) * frame_bytes;
    std::vector<std::uint8_t> silence(gap, kSilence);
    Queue(format, silence);
  }
  auto skip = static_cast<std::size_t>((from - start) / frame_time) * frame_bytes;
  Queue(format, samples.subspan(std::min(skip, samples.size())));
  fed_ = true;
  fed_until_ = end;
}

void WindowAudio::Queue(platform::AudioFormat format, std::span<const std::uint8_t> samples) {
  out_.clear();
  resampler_.Convert(format, samples, out_);
  if (!out_.empty())
    SDL_QueueAudio(device_, out_.data(), static_cast<Uint32>(out_.size() * sizeof(std::int16_t)));
}

}  // namespace qor::frontend
