// Jobs done on a few worker threads and finished in the order they were given: each job's
// work runs on whichever worker is free, its finish once every job given before it has
// finished, one finish at a time. The recorders encode frames side by side this way and
// still write them out in frame order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::frontend {

class OrderedWorkers {
 public:
  // At most `max_pending` jobs are given and not finished at any time.
  OrderedWorkers(int threads, int max_pending);
  // Finishes every job given.
  ~OrderedWorkers();
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // Waits while max_pending jobs are unfinished. Neither function may throw.
  void Submit(std::function<void()> work, std::function<void()> finish);
  // Waits until every job given so far has finished.
  void Drain();

  // A worker count for work that may use the host's cores, leaving one to the machine.
  static int ThreadsFor(int at_most);

 private:
  struct Job {
    std::uint64_t number;
    std::function<void()> work, finish;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable work_ready_, job_finished_;
  std::deque<Job> waiting_;
  std::map<std::uint64_t, std::function<void()>> to_finish_;  // worked, not yet finished
  std::uint64_t given_ = 0, finished_ = 0;
  int max_pending_;
  bool finishing_ = false;  // a worker is running finishes
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qor::frontend
