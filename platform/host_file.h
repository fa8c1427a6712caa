// Host files opened so that nothing but a regular file is ever opened and the open itself
// never waits. A FIFO without a writer, a terminal or a device can hold a process inside
// open() for good, where no stop request reaches it; such entries are refused instead.
// Files are only opened here, never created: every file made on the host goes through
// platform/host_output.h.
#pragma once

#include <cstdio>
#include <filesystem>

namespace qor::platform {

enum class HostFileMode {
  kRead,
  kReadWrite,
};

enum class HostFileError {
  kNone,
  kMissing,   // no such entry
  kNotAFile,  // a folder, FIFO, device or socket, or a link where none may be
  kDenied,    // the host refused it
};

struct HostFileResult {
  std::FILE* file = nullptr;  // the caller closes it; nullptr on failure
  HostFileError error = HostFileError::kNone;
};

// Where a host path finally leads: absolute, every link followed (a last one too that
// names nothing yet) and without dots, as the host resolves it. Empty for links that go
// round in a loop.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// With `follow_links` false, a symbolic link as the last part of `path` is refused.
HostFileResult OpenHostFile(const std::filesystem::path& path, HostFileMode mode,
                            bool follow_links);

}  // namespace qor::platform
