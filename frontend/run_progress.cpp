#include "frontend/run_progress.h"

#include <utility>

#include "platform/machine.h"
#include "platform/time.h"

namespace qor::frontend {

RunProgress::RunProgress(std::ostream& out, int terminal_fd, std::optional<double> limit,
                         WrittenText written)
    : line_(out, terminal_fd),
      pace_(ProgressPace::Clock::now()),
      limit_(limit),
      written_(std::move(written)) {}

void RunProgress::OnFrame(const platform::FrameView& frame) {
  if (program_) stage_ = stage_watch_.Look(*program_);
  done_ = static_cast<double>(frame.time) / platform::kPicosPerSecond;
  // The host's clock at every 8th frame: still dozens of times a second at a recording's
  // speed, and 1/8 of the clock's cost at a bare run's thousands of frames a second.
  if (frame.number % 8 != 0) return;
  const auto now = ProgressPace::Clock::now();
  if (!pace_.Due(now)) return;
  speed_ = pace_.Take(now, done_);
  line_.Show(StatusText(Facts(false)));
}

void RunProgress::ProgramEnded(platform::Machine& m) {
  if (program_) stage_ = stage_watch_.LookAtEnd(m);
  program_ = nullptr;
  done_ = static_cast<double>(m.Now()) / platform::kPicosPerSecond;
  line_.Clear();
}

void RunProgress::Finishing() {
  line_.Show(ClockText(done_) + " emulated; finishing the recordings");
}

void RunProgress::End() {
  line_.End(SummaryText(Facts(true), pace_.Elapsed(ProgressPace::Clock::now())));
}

ProgressFacts RunProgress::Facts(bool in_full) const {
  ProgressFacts f;
  f.done = done_;
  f.total = limit_;
  f.speed = speed_;
  if (stage_) f.stage = StageName(*stage_);
  if (written_) f.written = written_(in_full);
  return f;
}

}  // namespace qor::frontend
