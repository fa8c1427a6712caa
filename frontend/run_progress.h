// The status line of a headless run (frontend/progress_line.h): at every display frame it
// notes the emulated time and the show's stage (frontend/show_stage.h), and a few times a
// second by host time it draws the line with what the recordings hold so far. The
// machine's work is untouched: it asks for no pixels and draws nothing between updates.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "frontend/progress_line.h"
#include "frontend/show_stage.h"
#include "platform/sinks.h"

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

class RunProgress : public platform::FrameSink {
 public:
  // What the recordings hold, as the line tells it ("video 12.4 MB, 72 PNGs") or, `in_full`,
  // the summary ("video 41.2 MB (7009 frames), 100 PNGs"); called only to draw.
  using WrittenText = std::function<std::string(bool in_full)>;
  // `limit`: the run's emulated seconds, when bounded.
  RunProgress(std::ostream& out, int terminal_fd, std::optional<double> limit, WrittenText written);

  // The program whose stage the line tells, from RunProgram's `begun`.
  void Watch(const Program& program) { program_ = &program; }

  bool WantsPixels(std::int64_t) override { return false; }
  void OnFrame(const platform::FrameView& frame) override;

  // The program has ended, or the machine was stopped: the program is not looked at again,
  // the stage is taken from the display it left, and the line goes away, so that the
  // final screen stands alone.
  void ProgramEnded(platform::Machine& m);
  // While the recordings are finished (ffmpeg joins the sound), a line that says so.
  void Finishing();
  // The summary line: the host time is the whole run's, the recordings' finish included.
  void End();

 private:
  ProgressFacts Facts(bool in_full) const;

  ProgressLine line_;
  ProgressPace pace_;
  std::optional<double> limit_;
  WrittenText written_;
  const Program* program_ = nullptr;
  ShowStageWatch stage_watch_;
  std::optional<ShowStage> stage_;
  double done_ = 0;
  double speed_ = 0;
};

}  // namespace qor::frontend
