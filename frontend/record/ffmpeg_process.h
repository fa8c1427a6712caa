// ffmpeg as a child process, started without a shell: its arguments reach it exactly as
// given. It runs in a process group of its own, so that Ctrl+C at the terminal reaches
// qor alone, which then finishes the video itself; what ffmpeg says goes to qor's
// standard error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qor::frontend {

// The ffmpeg program on PATH, or empty.
std::filesystem::path FindFfmpeg();

// The name under which ffmpeg finds the `index`th of the files handed to it (`files` of
// FfmpegProcess): the very file that was opened, whatever has happened to its name since.
std::string FfmpegHandedFile(int index);

class FfmpegProcess {
 public:
  // Starts `program` with `args`. With `feed`, its standard input is a pipe that Write
  // fills; otherwise it reads nothing. The open `files` are handed to it, each by the
  // name FfmpegHandedFile gives.
  FfmpegProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                bool feed, const std::vector<int>& files = {});
  // Closes the pipe and waits for the process.
  ~FfmpegProcess();
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Writes all of `data`; false when ffmpeg no longer takes it (it ended or failed).
  bool Write(const void* data, std::size_t size);
  // Closes the pipe and waits; true when ffmpeg ended with exit code 0.
  bool Wait();

 private:
  pid_t pid_ = -1;
  int pipe_ = -1;
  bool waited_ = false, ok_ = false;
};

// Runs ffmpeg with `args` to its end; true when it ended with exit code 0.
bool RunFfmpeg(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<int>& files = {});

}  // namespace qor::frontend
