#include "frontend/realtime/audio_feed.h"

#include <algorithm>

namespace qor::frontend {

namespace {
constexpr std::uint8_t kSilence = 128;
// A hole in the card's timeline longer than this is not filled with silence.
constexpr platform::Time kLongestGap = platform::Millis(200);
}  // namespace

AudioFeed::AudioFeed(AudioDevice& device, Pacing& pacing, HostNanos (*clock)(),
                     std::unique_ptr<SoundConverter> converter)
    : device_(device), pacing_(pacing), clock_(clock), converter_(std::move(converter)) {}

platform::Time AudioFeed::Queued() const {
  return device_.QueuedFrames() * platform::kPicosPerSecond / device_.Rate();
}

void AudioFeed::ReportPosition(HostNanos now) {
  if (fed_) pacing_.OnAudioPosition(now, fed_until_, Queued());
}

void AudioFeed::OnAudio(platform::Time start, platform::AudioFormat format,
                        std::span<const std::uint8_t> samples) {
  if (format.rate <= 0 || samples.empty()) return;
  const platform::Time frame_time = format.FramePeriod();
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
    auto gap = static_cast<std::size_t>((from - fed_until_) / frame_time) * frame_bytes;
    std::vector<std::uint8_t> silence(gap, kSilence);
    Queue(format, silence);
  }
  auto skip = static_cast<std::size_t>((from - start) / frame_time) * frame_bytes;
  Queue(format, samples.subspan(std::min(skip, samples.size())));
  fed_ = true;
  fed_until_ = end;
}

void AudioFeed::Queue(platform::AudioFormat format, std::span<const std::uint8_t> samples) {
  out_.clear();
  converter_->Convert(format, samples, out_);
  if (!out_.empty()) device_.Queue(out_);
}

}  // namespace qor::frontend
