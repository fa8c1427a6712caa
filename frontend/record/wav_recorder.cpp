#include "frontend/record/wav_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frontend/record/wav_header.h"

namespace qor {

WavRecorder::WavRecorder(std::filesystem::path path) : path_(std::move(path)) {
  // Only a regular file takes a WAV, whose header is written again at the end; a FIFO or
  // a terminal would also hold the open itself until someone reads.
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw std::runtime_error("cannot write " + path_.string() + ": not a regular file");
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd_ < 0)
    throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd_);
    throw std::runtime_error("cannot write " + path_.string() + ": not a regular file");
  }
  WriteHeader();
  lseek(fd_, kWavHeaderBytes, SEEK_SET);  // the data follows the header
}

WavRecorder::~WavRecorder() {
  if (finished_) return;
  try {
    Finish();
  } catch (const std::exception&) {  // a destructor must not throw; Finish reports it
  }
}

// Over the start of the file, for the whole sample frames on disk; `pad` counts the byte
// that follows a data chunk of odd length.
void WavRecorder::WriteHeader(std::uint32_t pad) {
  const std::uint64_t data = on_disk_ / format_.channels * format_.channels;
  const auto header = WavHeader(format_, static_cast<std::uint32_t>(data), pad);
  if (pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) &&
      error_ == 0)
    error_ = errno != 0 ? errno : EIO;
}

void WavRecorder::Append(const std::uint8_t* data, std::size_t size) {
  gathered_.insert(gathered_.end(), data, data + size);
  const std::size_t second = static_cast<std::size_t>(format_.rate) * format_.channels;
  if (gathered_.size() >= std::max<std::size_t>(second, 4096)) Flush();
}

void WavRecorder::Flush() {
  const std::uint8_t* p = gathered_.data();
  std::size_t left = gathered_.size();
  while (left > 0 && error_ == 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    on_disk_ += static_cast<std::uint64_t>(n);
  }
  gathered_.clear();
  WriteHeader();
}

void WavRecorder::OnAudio(platform::Time start, platform::AudioFormat format,
                          std::span<const std::uint8_t> samples) {
  if (finished_ || samples.empty()) return;
  if (!have_format_) {
    have_format_ = true;
    format_ = format;
    first_start_ = start;
  }
  if (!format.SameSamples(format_)) {  // (the card's analog output aside)
    Convert(start, format, samples);
    return;
  }
  if (error_ != 0) return;
  std::uint64_t room = kWavMaxDataBytes - frames_ * format_.channels;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), room));
  Append(samples.data(), n);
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
  Flush();
  // RIFF chunks keep an even length: a data chunk of odd length is followed by a pad byte.
  const std::uint64_t data = on_disk_ / format_.channels * format_.channels;
  if (error_ == 0 && data % 2 == 1) {
    const std::uint8_t pad = 0;
    if (pwrite(fd_, &pad, 1, static_cast<off_t>(kWavHeaderBytes + data)) == 1)
      WriteHeader(1);
    else
      error_ = errno != 0 ? errno : ENOSPC;
  }
  if (close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ != 0)
    throw std::runtime_error("error writing " + path_.string() + ": " + std::strerror(error_));
}

}  // namespace qor
