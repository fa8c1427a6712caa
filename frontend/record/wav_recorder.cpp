#include "frontend/record/wav_recorder.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace qor {

namespace {
// The format of a run's silence before the card plays.
constexpr platform::AudioFormat kSilentFormat{22050, 1};
}  // namespace

WavRecorder::WavRecorder(std::filesystem::path path, std::uint64_t max_data_bytes)
    : path_(std::move(path)), file_(path_, kSilentFormat, max_data_bytes) {}

WavRecorder::~WavRecorder() {
  if (finished_) return;
  try {
    Finish();
  } catch (const std::exception&) {  // a destructor must not throw; Finish reports it
  }
}

void WavRecorder::Take(std::span<const std::uint8_t> samples) {
  file_.Append(samples);
  if (file_.Full() && !said_full_) {
    said_full_ = true;
    const platform::AudioFormat& f = file_.format();
    char note[160];
    std::snprintf(note, sizeof note, "%.2f s", static_cast<double>(file_.Frames()) / f.rate);
    std::cerr << "qor: the WAV format holds at most 4 GiB of sound; " << path_.string()
              << " holds the first " << note << " of it\n";
  }
}

std::uint64_t WavRecorder::BytesOnDisk() const {
  return file_.BytesOnDisk();
}

void WavRecorder::Pass(platform::Time now) {
  if (played_ || finished_) return;
  const auto until = static_cast<std::uint64_t>(static_cast<platform::Wide>(now) *
                                                kSilentFormat.rate / platform::kPicosPerSecond);
  if (until <= file_.Frames()) return;
  const std::vector<std::uint8_t> silence(static_cast<std::size_t>(until - file_.Frames()), 0x80);
  Take(silence);
}

void WavRecorder::OnAudio(platform::Time start, platform::AudioFormat format,
                          std::span<const std::uint8_t> samples) {
  if (finished_ || samples.empty()) return;
  if (!played_) {
    // The silence written so far gives way to the card's own output.
    played_ = true;
    first_start_ = start;
    said_full_ = false;
    file_.Restart(format);
  }
  if (!format.SameSamples(file_.format())) {  // (the card's analog output aside)
    Convert(start, format, samples);
    return;
  }
  Take(samples);
}

// Nearest-sample conversion of a chunk in another format: as many frames as bring the
// file to the chunk's end in time, each taken from the input frame playing at its time.
void WavRecorder::Convert(platform::Time start, platform::AudioFormat format,
                          std::span<const std::uint8_t> samples) {
  using platform::Wide;
  const platform::AudioFormat own = file_.format();
  const std::int64_t in_frames = static_cast<std::int64_t>(samples.size()) / format.channels;
  const Wide ps = platform::kPicosPerSecond;
  const Wide end = start + static_cast<Wide>(in_frames) * ps / format.rate;
  const std::int64_t target = static_cast<std::int64_t>((end - first_start_) * own.rate / ps);
  std::vector<std::uint8_t> out;
  for (auto f = static_cast<std::int64_t>(file_.Frames()); f < target; ++f) {
    const Wide t = first_start_ + static_cast<Wide>(f) * ps / own.rate;
    std::int64_t i = t < start ? 0 : static_cast<std::int64_t>((t - start) * format.rate / ps);
    i = std::min(i, in_frames - 1);
    const std::uint8_t* frame = samples.data() + i * format.channels;
    if (own.channels == format.channels) {
      out.insert(out.end(), frame, frame + format.channels);
    } else if (own.channels == 2) {
      out.insert(out.end(), {frame[0], frame[0]});
    } else {
      out.push_back(static_cast<std::uint8_t>((frame[0] + frame[1] + 1) / 2));
    }
  }
  if (!out.empty()) Take(out);
}

void WavRecorder::Finish() {
  if (finished_) return;
  finished_ = true;
  const std::string why = file_.Finish();
  if (!why.empty()) throw std::runtime_error(why);
}

}  // namespace qor
