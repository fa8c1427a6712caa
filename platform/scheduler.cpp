#include "platform/scheduler.h"

#include <algorithm>

namespace qor::platform {

Scheduler::EventId Scheduler::At(Time when, Callback fn) {
  if (when < now_) when = now_;
  EventId id = ++seq_;
  heap_.push_back(Event{when, id, id, std::move(fn)});
  std::push_heap(heap_.begin(), heap_.end(), Later);
  return id;
}

void Scheduler::Cancel(EventId id) {
  for (auto& e : heap_) {
    if (e.id == id) {
      cancelled_.push_back(id);
      DropCancelledTop();
      return;
    }
  }
}

void Scheduler::DropCancelledTop() {
  while (!heap_.empty() && !cancelled_.empty()) {
    auto it = std::find(cancelled_.begin(), cancelled_.end(), heap_.front().id);
    if (it == cancelled_.end()) return;
    cancelled_.erase(it);
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    heap_.pop_back();
  }
}

Time Scheduler::NextEventTime() const {
  return heap_.empty() ? kNever : heap_.front().when;
}

void Scheduler::RunEventsTo(Time until) {
  while (!heap_.empty() && heap_.front().when <= until) {
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    Event e = std::move(heap_.back());
    heap_.pop_back();
    now_ = std::max(now_, e.when);
    e.fn();
    DropCancelledTop();
  }
  if (until > now_) now_ = until;
}

}  // namespace qor::platform
