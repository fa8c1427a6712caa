#include "frontend/wav_recorder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "frontend/wav_header.h"

namespace qor {

namespace {
// RIFF sizes are 32-bit: stop before the file would outgrow them.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kWavHeaderBytes;
}  // namespace

WavRecorder::WavRecorder(std::filesystem::path path) : path_(std::move(path)) {
  out_.open(path_, std::ios::binary | std::ios::trunc);
  if (!out_) throw std::runtime_error("cannot write " + path_.string());
  WriteHeader();
}

WavRecorder::~WavRecorder() {
  if (finished_) return;
  try {
    Finish();
  } catch (const std::exception&) {  // a destructor must not throw; Finish reports it
  }
}

void WavRecorder::WriteHeader() {
  const std::uint64_t data = std::min(frames_ * format_.channels, kMaxDataBytes);
  out_.seekp(0);
  WriteWavHeader(out_, format_, static_cast<std::uint32_t>(data));
  out_.seekp(0, std::ios::end);
}

void WavRecorder::OnAudio(platform::Time start, platform::AudioFormat format,
                          std::span<const std::uint8_t> samples) {
  if (finished_ || samples.empty()) return;
  if (!have_format_) {
    have_format_ = true;
    format_ = format;
    first_start_ = start;
  }
  if (format != format_) {
    Convert(start, format, samples);
    return;
  }
  std::uint64_t room = kMaxDataBytes - frames_ * format_.channels;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), room));
  out_.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(n));
  frames_ += n / format_.channels;
}

// Nearest-sample conversion of a chunk in another format: as many frames as bring the
// file to the chunk's end in time, each taken from the input frame playing at its time.
void WavRecorder::Convert(platform::Time start, platform::AudioFormat format,
                          std::span<const std::uint8_t> samples) {
  using platform::Wide;
  const std::int64_t in_frames = static_cast<std::int64_t>(samples.size()) / format.channels;
  const Wide ps = platform::kPicosPerSecond;
  const Wide end = start + static_cast<Wide>(in_frames) * ps / format.rate;
  const std::int64_t target = static_cast<std::int64_t>((end - first_start_) * format_.rate / ps);
  std::vector<std::uint8_t> out;
  for (std::int64_t f = static_cast<std::int64_t>(frames_); f < target; ++f) {
    const Wide t = first_start_ + static_cast<Wide>(f) * ps / format_.rate;
    std::int64_t i = t < start ? 0 : static_cast<std::int64_t>((t - start) * format.rate / ps);
    i = std::min(i, in_frames - 1);
    const std::uint8_t* frame = samples.data() + i * format.channels;
    if (format_.channels == format.channels) {
      out.insert(out.end(), frame, frame + format.channels);
    } else if (format_.channels == 2) {
      out.insert(out.end(), {frame[0], frame[0]});
    } else {
      out.push_back(static_cast<std::uint8_t>((frame[0] + frame[1] + 1) / 2));
    }
  }
  if (out.empty()) return;
  platform::AudioFormat own = format_;
  OnAudio(start, own, out);
}

void WavRecorder::Finish() {
  if (finished_) return;
  finished_ = true;
  WriteHeader();
  out_.close();
  if (!out_) throw std::runtime_error("error writing " + path_.string());
}

}  // namespace qor
