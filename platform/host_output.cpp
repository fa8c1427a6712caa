#include "platform/host_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

// Tries at a fresh temporary name before giving up (each is 64 random bits).
constexpr int kNameTries = 32;
// The target's name kept in a temporary's name: names stay within the host's 255 bytes.
constexpr std::size_t kNameKept = 200;

std::string RandomHex() {
  std::uint64_t v = 0;
  try {
    std::random_device entropy;
    v = (std::uint64_t{entropy()} << 32) ^ entropy();
  } catch (const std::exception&) {
    // No entropy to be had: a name from the clock and the process, still created
    // exclusively, so at worst a try fails and the next is taken.
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    v = static_cast<std::uint64_t>(t.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
        static_cast<std::uint64_t>(t.tv_sec);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int shift = 60; shift >= 0; shift -= 4) hex += kDigits[(v >> shift) & 15];
  return hex;
}

// Why the entry `name` of the folder `dir` may not be replaced, or empty; `mode` gets
// the permissions of a regular file standing there.
std::string Refusal(int dir, const std::string& name, OutputRule rule, mode_t* mode) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::string() : HostErrorWords(errno);
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link, and links are not followed";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (rule == OutputRule::kSoleLink && st.st_nlink > 1)
    return "it has other names (hard links), so it is not written";
  if (faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    return HostErrorWords(EACCES);
  if (mode) *mode = st.st_mode & 07777;
  return {};
}

std::string FolderOf(const fs::path& target) {
  const fs::path parent = target.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool NamesAFile(const fs::path& target) {
  const std::string name = target.filename().string();
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string HostErrorWords(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EFBIG:
      return "the file is larger than the host allows";
    case EROFS:
      return "the file system is read-only";
    case ENOENT:
      return "no such folder";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EISDIR:
      return "it is a folder";
    case ELOOP:
      return "too many symbolic links on the way";
    case ENAMETOOLONG:
      return "the name is too long";
    case EIO:
      return "the disk reported an error";
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    default: {
      std::string words = std::strerror(error);
      if (!words.empty()) words[0] = static_cast<char>(std::tolower(words[0]));
      return words;
    }
  }
}

HostOutput HostOutput::Create(const fs::path& target, OutputRule rule) {
  HostOutput out;
  out.target_ = target;
  out.rule_ = rule;
  out.name_ = target.filename().string();
  if (!NamesAFile(target)) {
    out.error_ = "cannot write " + target.string() + ": that names no file";
    return out;
  }
  out.dir_ = open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (out.dir_ < 0) {
    out.SetError(errno);
    return out;
  }
  constexpr mode_t kNone = static_cast<mode_t>(-1);
  mode_t mode = kNone;
  if (const std::string why = Refusal(out.dir_, out.name_, rule, &mode); !why.empty()) {
    out.error_ = "cannot write " + target.string() + ": " + why;
    return out;
  }
  const std::string kept = out.name_.substr(0, kNameKept);
  for (int i = 0; i < kNameTries && out.fd_ < 0; ++i) {
    out.temp_name_ = "." + kept + "." + RandomHex() + ".part";
    out.fd_ = openat(out.dir_, out.temp_name_.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (out.fd_ < 0 && errno != EEXIST) break;
  }
  if (out.fd_ < 0) {
    out.SetError(errno);
    out.temp_name_.clear();
    return out;
  }
  // A file replaced keeps its permissions.
  if (mode != kNone) fchmod(out.fd_, mode);
  return out;
}

HostOutput::~HostOutput() {
  Discard();
}

HostOutput::HostOutput(HostOutput&& other) noexcept {
  *this = std::move(other);
}

HostOutput& HostOutput::operator=(HostOutput&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  target_ = std::move(other.target_);
  name_ = std::move(other.name_);
  temp_name_ = std::move(other.temp_name_);
  dir_ = other.dir_;
  fd_ = other.fd_;
  file_ = other.file_;
  rule_ = other.rule_;
  committed_ = other.committed_;
  error_ = std::move(other.error_);
  other.dir_ = other.fd_ = -1;
  other.file_ = nullptr;
  other.temp_name_.clear();
  return *this;
}

bool HostOutput::SetError(int error) {
  if (error_.empty()) error_ = "cannot write " + target_.string() + ": " + HostErrorWords(error);
  return false;
}

void HostOutput::Fail(int error) {
  SetError(error != 0 ? error : EIO);
}

std::FILE* HostOutput::file() {
  if (!file_ && fd_ >= 0) {
    file_ = fdopen(fd_, "r+b");
    if (!file_) SetError(errno);
  }
  return file_;
}

bool HostOutput::Write(std::span<const std::uint8_t> bytes) {
  if (!ok()) return false;
  if (file_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      return SetError(errno != 0 ? errno : EIO);
    return true;
  }
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SetError(n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool HostOutput::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return false;
  if (file_ && std::fflush(file_) != 0) return SetError(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SetError(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool HostOutput::Commit() {
  if (committed_) return ok();
  if (!ok()) return false;
  if (file_ && std::fflush(file_) != 0) {
    SetError(errno);
    Discard();
    return false;
  }
  // Looked at again: what stands there now may have changed since the start.
  const std::string why = Refusal(dir_, name_, rule_, nullptr);
  if (!why.empty()) {
    error_ = "cannot write " + target_.string() + ": " + why;
    Discard();
    return false;
  }
  if (renameat(dir_, temp_name_.c_str(), dir_, name_.c_str()) != 0) {
    SetError(errno);
    Discard();
    return false;
  }
  committed_ = true;
  temp_name_.clear();
  return true;
}

std::FILE* HostOutput::TakeFile() {
  if (!committed_ || !ok()) return nullptr;
  std::FILE* taken = file();
  if (!taken) return nullptr;
  file_ = nullptr;
  fd_ = -1;
  Release();
  return taken;
}

bool HostOutput::Close() {
  if (!committed_) {
    Discard();
    return false;
  }
  bool closed = true;
  if (file_) {
    closed = std::fclose(file_) == 0;
    file_ = nullptr;
    fd_ = -1;
  } else if (fd_ >= 0) {
    closed = close(fd_) == 0;
    fd_ = -1;
  }
  if (!closed) SetError(errno);
  Release();
  return closed && error_.empty();
}

void HostOutput::Discard() {
  if (!temp_name_.empty() && dir_ >= 0) unlinkat(dir_, temp_name_.c_str(), 0);
  temp_name_.clear();
  if (file_) {
    std::fclose(file_);
  } else if (fd_ >= 0) {
    close(fd_);
  }
  file_ = nullptr;
  fd_ = -1;
  Release();
}

void HostOutput::Release() {
  if (dir_ >= 0) close(dir_);
  dir_ = -1;
}

std::string OutputRefusal(const fs::path& target, OutputRule rule) {
  if (!NamesAFile(target)) return "that names no file";
  const int dir = open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return HostErrorWords(errno);
  std::string why = Refusal(dir, target.filename().string(), rule, nullptr);
  close(dir);
  return why;
}

std::string WriteHostFile(const fs::path& target, std::span<const std::uint8_t> bytes,
                          OutputRule rule) {
  HostOutput out = HostOutput::Create(target, rule);
  if (out.Write(bytes) && out.Commit() && out.Close()) return {};
  return out.error();
}

std::string MakeHostFolders(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  fs::create_directories(folder, ec);
  if (!ec && fs::is_directory(folder, ec)) return {};
  std::string why = ec ? HostErrorWords(ec.value()) : "it is not a folder";
  // The first part of the path that is missing tells best where it went wrong.
  if (ec.value() == ENOTDIR || ec.value() == EEXIST) why = "a part of the path is not a folder";
  return "cannot create the folder " + folder.string() + ": " + why;
}

}  // namespace qor::platform
