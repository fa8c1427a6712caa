#include "platform/cpu_meter.h"

#include <algorithm>

#include "platform/vga.h"

namespace qor::platform {

CpuMeter::CpuMeter() {
  report_.stages.push_back(Stage{"start"});
  frame_end_ = Vga::FrameStart(1);
}

CpuMeter::Stage& CpuMeter::Current() {
  return report_.stages[stage_];
}

void CpuMeter::Account(Time to) {
  while (to >= frame_end_) {
    if (waiting_) frame_wait_ += frame_end_ - last_;
    last_ = frame_end_;
    CloseFrame();
  }
  if (waiting_ && to > last_) frame_wait_ += to - last_;
  last_ = std::max(last_, to);
}

void CpuMeter::CloseFrame() {
  const Time start = Vga::FrameStart(frame_);
  const Time length = frame_end_ - start;
  const double share =
      1.0 - static_cast<double>(std::min(frame_wait_, length)) / static_cast<double>(length);
  Stage& s = Current();
  ++s.frames;
  s.share_sum += share;
  if (s.worst_frame < 0 || share > s.worst) {
    s.worst = share;
    s.worst_frame = frame_;
  }
  if (frame_wait_ == 0) ++s.full;
  ++frame_;
  frame_end_ = Vga::FrameStart(frame_ + 1);
  frame_wait_ = 0;
}

void CpuMeter::BeginStage(Time now, std::string_view name) {
  Account(now);
  auto it = std::find_if(report_.stages.begin(), report_.stages.end(),
                         [&](const Stage& s) { return s.name == name; });
  if (it == report_.stages.end()) {
    report_.stages.push_back(Stage{std::string(name)});
    it = report_.stages.end() - 1;
  }
  stage_ = static_cast<std::size_t>(it - report_.stages.begin());
}

void CpuMeter::Mark(Time now, std::string_view what) {
  Account(now);
  report_.events.push_back(Event{std::string(what), frame_, Current().name});
}

}  // namespace qor::platform
