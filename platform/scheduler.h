// The machine's one event queue. Devices arm events at absolute times; the clock only
// moves forward through Advance, which runs every event that falls due on the way, in
// time order (events at the same time run in the order they were armed).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/time.h"

namespace qor::platform {

class Scheduler {
 public:
  using EventId = std::uint64_t;
  using Callback = std::function<void()>;

  Time Now() const { return now_; }

  // Arms fn at time `when` (not before now). Returns a handle for Cancel.
  EventId At(Time when, Callback fn);
  EventId After(Time delay, Callback fn) { return At(now_ + delay, std::move(fn)); }
  void Cancel(EventId id);

  // Time of the earliest armed event, or kNever.
  Time NextEventTime() const;
  static constexpr Time kNever = INT64_MAX;

  // Moves the clock to `until`, running due events on the way.
  void AdvanceTo(Time until) {
    if (heap_.empty() || heap_.front().when > until) {
      if (until > now_) now_ = until;
      return;
    }
    RunEventsTo(until);
  }
  void Advance(Time dt) { AdvanceTo(now_ + dt); }

  // Moves the clock without running events; only valid when no event is due before
  // `until` (used by the wait fast paths, which check that first).
  void SkipTo(Time until) { now_ = until; }

 private:
  struct Event {
    Time when;
    std::uint64_t seq;
    EventId id;
    Callback fn;
  };
  static bool Later(const Event& a, const Event& b) {
    return a.when != b.when ? a.when > b.when : a.seq > b.seq;
  }
  void DropCancelledTop();
  void RunEventsTo(Time until);

  Time now_ = 0;
  std::uint64_t seq_ = 0;
  std::vector<Event> heap_;
  std::vector<EventId> cancelled_;
};

}  // namespace qor::platform
