#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qor::platform {

namespace {

HostFileError FromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return HostFileError::kMissing;
    case ELOOP:   // a link where none may be
    case ENXIO:   // a FIFO without a reader, a device without its driver
    case EISDIR:  // a folder
      return HostFileError::kNotAFile;
    default:
      return HostFileError::kDenied;
  }
}

// The host's own limit on links followed in one lookup.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  for (int hops = 0; fs::symlink_status(p, ec).type() == fs::file_type::symlink; ++hops) {
    if (hops == kMaxLinkHops) return {};
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return {};
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  // Links among the folders on the way, and "..", are resolved as the host resolves them.
  fs::path resolved = fs::weakly_canonical(p, ec);
  return ec ? fs::path() : resolved;
}

HostFileResult OpenHostFile(const std::filesystem::path& path, HostFileMode mode,
                            bool follow_links) {
  // The type first, so that nothing but a regular file is opened at all.
  struct stat st {};
  const int found = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (found == 0 && !S_ISREG(st.st_mode)) return {nullptr, HostFileError::kNotAFile};
  if (found != 0) return {nullptr, FromErrno(errno)};

  // Without waiting, should the entry have changed since: and checked again once open.
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  flags |= mode == HostFileMode::kRead ? O_RDONLY : O_RDWR;
  if (!follow_links) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return {nullptr, FromErrno(errno)};
  HostFileError error = HostFileError::kNone;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = HostFileError::kNotAFile;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = HostFileError::kDenied;
  }
  std::FILE* file = nullptr;
  if (error == HostFileError::kNone) {
    file = ::fdopen(fd, mode == HostFileMode::kRead ? "rb" : "r+b");
    if (!file) error = HostFileError::kDenied;
  }
  if (!file) ::close(fd);
  return {file, error};
}

}  // namespace qor::platform
