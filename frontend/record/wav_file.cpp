#include "frontend/record/wav_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace qor {

WavFile::WavFile(const std::filesystem::path& path, platform::AudioFormat format,
                 std::uint64_t max_data_bytes, std::uint16_t bits)
    : out_(platform::HostOutput::Create(path)),
      format_(format),
      bits_(bits),
      limit_(std::min(max_data_bytes, kWavMaxDataBytes)),
      max_(limit_ / FrameBytes() * FrameBytes()) {
  WriteHeader();
  if (!out_.ok() || !out_.Commit() || lseek(out_.fd(), kWavHeaderBytes, SEEK_SET) < 0)
    throw std::runtime_error(out_.error().empty() ? "cannot write " + path.string() : out_.error());
}

WavFile::~WavFile() {
  Finish();
}

// Over the start of the file, for the whole sample frames on disk; `pad` counts the byte
// that follows a data chunk of odd length.
void WavFile::WriteHeader(std::uint32_t pad) {
  const std::uint64_t data = on_disk_ / FrameBytes() * FrameBytes();
  out_.WriteAt(0, WavHeader(format_, static_cast<std::uint32_t>(data), pad, bits_));
}

std::size_t WavFile::Append(std::span<const std::uint8_t> bytes) {
  if (finished_) return 0;
  const std::uint64_t room = max_ - taken_;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), room));
  n -= n % FrameBytes();
  if (n < bytes.size()) full_ = true;
  gathered_.insert(gathered_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  taken_ += n;
  const std::size_t second = static_cast<std::size_t>(format_.rate * FrameBytes());
  if (gathered_.size() >= std::max<std::size_t>(second, 4096)) Flush();
  return n;
}

void WavFile::Flush() {
  const std::uint8_t* p = gathered_.data();
  std::size_t left = out_.ok() ? gathered_.size() : 0;
  while (left > 0) {
    const ssize_t n = write(out_.fd(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out_.Fail(n < 0 ? errno : ENOSPC);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    on_disk_ += static_cast<std::uint64_t>(n);
  }
  gathered_.clear();
  // Also after a failed write: the header then tells the sound that reached the file.
  WriteHeader();
}

void WavFile::Restart(platform::AudioFormat format) {
  if (finished_) return;
  gathered_.clear();
  taken_ = on_disk_ = 0;
  full_ = false;
  format_ = format;
  max_ = limit_ / FrameBytes() * FrameBytes();
  if (!out_.ok()) return;
  if (ftruncate(out_.fd(), kWavHeaderBytes) != 0 || lseek(out_.fd(), kWavHeaderBytes, SEEK_SET) < 0)
    out_.Fail(errno);
  WriteHeader();
}

std::string WavFile::Finish() {
  if (finished_) return out_.error();
  finished_ = true;
  Flush();
  // RIFF chunks keep an even length: a data chunk of odd length is followed by a pad byte.
  const std::uint64_t data = on_disk_ / FrameBytes() * FrameBytes();
  if (out_.ok() && data % 2 == 1) {
    const std::uint8_t pad = 0;
    if (out_.WriteAt(kWavHeaderBytes + data, std::span(&pad, 1))) WriteHeader(1);
  }
  out_.Close();
  return out_.error();
}

}  // namespace qor
