// Writes the sound card's output to a WAV file: 8-bit unsigned PCM, mono or stereo and
// at the rate of the first chunk the card delivers, exactly the bytes played, silence
// included. Should the card's format change later (another time constant, stereo
// switched), later chunks are converted to the first format by nearest sample, so the
// file keeps its length in time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "platform/sinks.h"

namespace qor {

class WavRecorder : public platform::AudioSink {
 public:
  // Opens (creates or truncates) the file; throws std::runtime_error when it cannot.
  explicit WavRecorder(std::filesystem::path path);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;
  // Completes the header and closes the file; throws std::runtime_error on a write
  // error. A file that received no sound holds an empty 22050 Hz mono stream.
  void Finish();

  std::uint64_t FramesWritten() const { return frames_; }

 private:
  void WriteHeader();
  void Convert(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples);

  std::filesystem::path path_;
  std::ofstream out_;
  bool have_format_ = false;
  bool finished_ = false;
  platform::AudioFormat format_{22050, 1};
  platform::Time first_start_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace qor
