// How much of each display frame the processor spent on the program's work: the frame's
// time less what the program spent waiting in its wait loops (a wait inside an interrupt
// handler keeps the processor from the program, so it counts as work). Frames are the
// display's, counted from power-on. The program names the stages of its run; each frame
// counts for the stage in force when it ends. Marks note events with their frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time.h"

namespace qor::platform {

class CpuMeter {
 public:
  struct Stage {
    std::string name;
    std::int64_t frames = 0;
    double share_sum = 0;  // of the frames' shares, each 0..1
    double worst = 0;
    std::int64_t worst_frame = -1;
    std::int64_t full = 0;  // frames in which the program never waited
    double Mean() const { return frames > 0 ? share_sum / static_cast<double>(frames) : 0; }
  };
  struct Event {
    std::string what;
    std::int64_t frame = 0;
    std::string stage;
  };
  struct Report {
    std::vector<Stage> stages;  // in the order they began, frames complete so far
    std::vector<Event> events;
  };

  CpuMeter();

  // From `now` on the program waits (true) or works (false).
  void Switch(Time now, bool waiting) {
    Account(now);
    waiting_ = waiting;
  }
  bool Waiting() const { return waiting_; }
  const std::string& CurrentStage() const { return report_.stages[stage_].name; }
  void BeginStage(Time now, std::string_view name);
  void Mark(Time now, std::string_view what);
  const Report& Figures() const { return report_; }

 private:
  void Account(Time to);
  void CloseFrame();
  Stage& Current();

  Report report_;
  std::size_t stage_ = 0;
  bool waiting_ = false;
  Time last_ = 0;
  std::int64_t frame_ = 0;
  Time frame_end_ = 0;
  Time frame_wait_ = 0;
};

}  // namespace qor::platform
