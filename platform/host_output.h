// The one door through which files are created on the host, by the machine's DOS, the
// recorders and the tools alike:
//
// - The target is looked at without following a link: nothing there, or a regular file
//   that may be written, can be replaced; a FIFO, a device, a socket, a folder or a
//   symbolic link is refused in words and never opened.
// - The bytes go to a temporary beside the target, created exclusively (no link
//   followed) under a name nobody can guess, in the target's folder, and only a
//   complete file is renamed over the target. A link planted under any name therefore
//   never receives the bytes, and a reader never sees half a file.
// - A file that grows while it is read (a WAV recording that must survive the process
//   being killed) is renamed into place as soon as it is opened and written on there.
// - Every failure is told as "cannot write TARGET: why", in these words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace qor::platform {

enum class OutputRule {
  kReplace,   // a regular file standing there is replaced
  kSoleLink,  // ... only when it has no other name (no hard link elsewhere)
};

class HostOutput {
 public:
  HostOutput() = default;
  // Checks `target` and opens a new, empty temporary beside it. On failure the object
  // is not ok() and error() says why.
  static HostOutput Create(const std::filesystem::path& target,
                           OutputRule rule = OutputRule::kReplace);
  ~HostOutput();  // removes the temporary unless it was committed
  HostOutput(HostOutput&& other) noexcept;
  HostOutput& operator=(HostOutput&& other) noexcept;
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;

  bool ok() const { return fd_ >= 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  const std::filesystem::path& target() const { return target_; }
  // The open file, for writing and seeking; -1 when not ok().
  int fd() const { return fd_; }
  // The same file as a stdio stream (made on first use, owned here).
  std::FILE* file();

  // Writes all of `bytes` at the current position; false (with error()) when it cannot.
  bool Write(std::span<const std::uint8_t> bytes);
  // Writes `bytes` at `offset`, leaving the position as it is; also after a failure (a
  // header put right over bytes already written).
  bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Puts the file under the target's name: the target is checked again without
  // following links and replaced by the temporary. The file stays open for writing.
  bool Commit();
  // Closes the file; false when the host reports that bytes were lost on the way.
  bool Close();
  // Removes the temporary (when not committed) and closes the file.
  void Discard();

  // Hands the open file over as a stdio stream, once committed; the caller closes it.
  std::FILE* TakeFile();

  // Records a failure of the caller's own (errno `error`), as the writes do.
  void Fail(int error);

 private:
  bool SetError(int error);
  void Release();

  std::filesystem::path target_;
  std::string name_, temp_name_;  // in the folder `dir_`
  int dir_ = -1, fd_ = -1;
  std::FILE* file_ = nullptr;
  OutputRule rule_ = OutputRule::kReplace;
  bool committed_ = false;
  std::string error_;
};

// Why `target` cannot be written under `rule`, in the words above (without the target's
// name), or empty when it can (missing in a folder that exists, or a writable regular
// file). Only looks; opens nothing.
std::string OutputRefusal(const std::filesystem::path& target,
                          OutputRule rule = OutputRule::kReplace);

// A whole file through the door; empty on success, else "cannot write TARGET: why".
std::string WriteHostFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                          OutputRule rule = OutputRule::kReplace);

// Makes `folder` and the folders above it that are missing; empty on success, else
// "cannot create the folder FOLDER: why".
std::string MakeHostFolders(const std::filesystem::path& folder);

// What the host's error number `error` means, in the program's words ("the disk is
// full", "permission denied", ...).
std::string HostErrorWords(int error);

}  // namespace qor::platform
