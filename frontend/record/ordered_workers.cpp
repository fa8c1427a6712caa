#include "frontend/record/ordered_workers.h"

#include <algorithm>

#include "frontend/host/host_interrupts.h"

namespace qor::frontend {

OrderedWorkers::OrderedWorkers(int threads, int max_pending)
    : max_pending_(std::max(1, max_pending)) {
  StopSignalsHeld for_the_workers;  // Ctrl+C and the like go to the machine's thread
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

OrderedWorkers::~OrderedWorkers() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int OrderedWorkers::ThreadsFor(int at_most) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, std::max(1, at_most));
}

void OrderedWorkers::Submit(std::function<void()> work, std::function<void()> finish) {
  std::unique_lock<std::mutex> lock(mutex_);
  job_finished_.wait(lock, [this] { return given_ - finished_ < std::uint64_t(max_pending_); });
  waiting_.push_back(Job{given_++, std::move(work), std::move(finish)});
  work_ready_.notify_one();
}

void OrderedWorkers::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  job_finished_.wait(lock, [this] { return finished_ == given_; });
}

void OrderedWorkers::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    if (job.work) job.work();
    lock.lock();
    to_finish_.emplace(job.number, std::move(job.finish));
    if (finishing_) continue;  // that worker takes this finish too, in its turn
    finishing_ = true;
    for (auto next = to_finish_.find(finished_); next != to_finish_.end();
         next = to_finish_.find(finished_)) {
      std::function<void()> finish = std::move(next->second);
      to_finish_.erase(next);
      lock.unlock();
      if (finish) finish();
      lock.lock();
      ++finished_;
      job_finished_.notify_all();
    }
    finishing_ = false;
  }
}

}  // namespace qor::frontend
