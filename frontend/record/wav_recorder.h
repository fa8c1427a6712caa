// Writes the sound card's output to a WAV file: 8-bit unsigned PCM, mono or stereo and
// at the rate of the first chunk the card delivers, exactly the bytes played, silence
// included. Should the card's format change later (another time constant, stereo
// switched), later chunks are converted to the first format by nearest sample, so the
// file keeps its length in time.
//
// What is on disk stays a whole WAV file however the run ends: the sound goes out each
// time a second of it has gathered, and the header is brought up to date right after,
// so a run killed outright loses at most the last second. When a write fails (a full
// disk), the header is put right for the sound that reached the file, nothing more is
// written, and Finish reports the failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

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
  // Writes what is gathered, completes the header and closes the file; throws
  // std::runtime_error when a write failed, now or earlier. A file that received no
  // sound holds an empty 22050 Hz mono stream.
  void Finish();

  std::uint64_t FramesWritten() const { return frames_; }
  // The file's bytes so far: the header and the sound that has gone out.
  std::uint64_t BytesOnDisk() const;

 private:
  void Append(const std::uint8_t* data, std::size_t size);
  void Flush();
  void WriteHeader(std::uint32_t pad = 0);
  void Convert(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples);

  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<std::uint8_t> gathered_;
  std::uint64_t on_disk_ = 0;  // data bytes in the file
  int error_ = 0;              // errno of the first failed write
  bool have_format_ = false;
  bool finished_ = false;
  platform::AudioFormat format_{22050, 1};
  platform::Time first_start_ = 0;
  std::uint64_t frames_ = 0;  // sample frames taken (stereo: pairs)
};

}  // namespace qor
