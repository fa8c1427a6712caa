#include "frontend/record/ffmpeg_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace qor::frontend {

std::filesystem::path FindFfmpeg() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / "ffmpeg";
    if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
      return candidate;
  }
  return {};
}

namespace {
// Handed files are the child's descriptors from this one on.
constexpr int kFirstHanded = 3;
// Copies of them are made at or above this one first, clear of every target.
constexpr int kCopiesFrom = 64;
}  // namespace

std::string FfmpegHandedFile(int index) {
  return "file:/dev/fd/" + std::to_string(kFirstHanded + index);
}

FfmpegProcess::FfmpegProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& args, bool feed,
                             const std::vector<int>& files) {
  int fds[2] = {-1, -1};
  if (feed && pipe2(fds, O_CLOEXEC) != 0) return;
  // Each handed file goes to its place in the child by way of a copy that no other
  // place can be, so that no move overwrites a file still to be moved.
  std::vector<int> copies;
  for (int fd : files) copies.push_back(fcntl(fd, F_DUPFD_CLOEXEC, kCopiesFrom));
  if (std::find(copies.begin(), copies.end(), -1) != copies.end()) {
    for (int fd : copies)
      if (fd >= 0) close(fd);
    if (feed) {
      close(fds[0]);
      close(fds[1]);
    }
    return;
  }
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (feed) {
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  for (std::size_t i = 0; i < copies.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, copies[i], kFirstHanded + static_cast<int>(i));
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : copies) close(fd);
  if (feed) {
    close(fds[0]);
    if (pid_ > 0) {
      pipe_ = fds[1];
      // Pictures are megabytes each: a larger pipe takes one in fewer rounds.
      fcntl(pipe_, F_SETPIPE_SZ, 1 << 20);
    } else {
      close(fds[1]);
    }
  }
}

FfmpegProcess::~FfmpegProcess() {
  Wait();
}

bool FfmpegProcess::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0 && pipe_ >= 0) {
    const ssize_t n = write(pipe_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return size == 0;
}

bool FfmpegProcess::Wait() {
  if (waited_) return ok_;
  waited_ = true;
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (pid_ <= 0) return false;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ok_;
}

bool RunFfmpeg(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<int>& files) {
  FfmpegProcess p(program, args, false, files);
  return p.Wait();
}

}  // namespace qor::frontend
