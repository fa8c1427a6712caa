// A PCM WAV file (8-bit unsigned, or 16-bit signed little-endian) that stays whole however the
// process ends. It is made through the host output door and put under its name at once; the sound
// then goes out each time a second of it has gathered, and the header is brought up to date right
// after, so a process killed outright leaves a file that lacks at most its last second.
// The data never grows past the format's 32-bit sizes (or a smaller limit given). When
// a write fails (a full disk), the header is put right for the sound that reached the
// file and nothing more is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "frontend/record/wav_header.h"
#include "platform/host_output.h"
#include "platform/sinks.h"

namespace qor {

class WavFile {
 public:
  // Creates the file; throws std::runtime_error with the reason when it cannot.
  WavFile(const std::filesystem::path& path, platform::AudioFormat format,
          std::uint64_t max_data_bytes = kWavMaxDataBytes, std::uint16_t bits = 8);
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  const platform::AudioFormat& format() const { return format_; }
  // Takes whole sample frames of `bytes` up to the limit; returns the bytes taken.
  std::size_t Append(std::span<const std::uint8_t> bytes);
  // Sample frames taken so far.
  std::uint64_t Frames() const { return taken_ / FrameBytes(); }
  // The bytes of one sample frame.
  std::uint64_t FrameBytes() const {
    return static_cast<std::uint64_t>(format_.channels) * bits_ / 8;
  }
  // The file's bytes so far: the header and the sound that has gone out.
  std::uint64_t BytesOnDisk() const { return kWavHeaderBytes + on_disk_; }
  // True once the limit has stopped the data.
  bool Full() const { return full_; }
  // Drops every sample taken and starts again in `format`.
  void Restart(platform::AudioFormat format);
  // Writes what is gathered, pads the data to an even length, completes the header and
  // closes the file. Returns the reason of the first failure, or empty.
  std::string Finish();

 private:
  void Flush();
  void WriteHeader(std::uint32_t pad = 0);

  platform::HostOutput out_;
  platform::AudioFormat format_;
  std::uint16_t bits_;
  std::uint64_t limit_, max_;  // the data's limit, and the same in whole frames
  std::vector<std::uint8_t> gathered_;
  std::uint64_t taken_ = 0;    // data bytes taken
  std::uint64_t on_disk_ = 0;  // data bytes in the file
  bool full_ = false, finished_ = false;
};

}  // namespace qor
