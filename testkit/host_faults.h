// Host faults for tests to stage: a FIFO that tells whether anyone opened it, and writes
// the host refuses as on a full disk.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

namespace qor::testkit {

// Makes a FIFO at `path` and watches it until destroyed. Whoever opens it to read waits
// for a writer; the watch then opens the writing end and closes it at once, so that the
// reader goes on (to an empty stream) and the test does not hang, and notes that it did.
class FifoWatch {
 public:
  explicit FifoWatch(std::filesystem::path path);
  ~FifoWatch();
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  // True when someone held the FIFO open for reading.
  bool ReaderSeen() const { return reader_seen_; }

 private:
  std::filesystem::path path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reader_seen_{false};
  std::thread thread_;
};

// While it lives, the host refuses every write that would make a file of this process
// longer than `bytes` (the write fails, as on a full disk, instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

// Runs `body` in a child process without the superuser's rights (as the user "nobody"
// when the tests run as root), so that the host's permission checks apply; returns what
// `body` returned, or -1 when the child could not be made or did not end by itself.
int AsUnprivileged(const std::function<int()>& body);

}  // namespace qor::testkit
