// Where the show stands, for the status line, told from what the machine displays and
// what the program publishes in its modules' state, as a front end that owns the
// Program may read it; the platform knows nothing of it.
//
// - setup: text mode before the show (the checks, the setup screen, a listing);
// - title: the 256-colour mode, before the frame sequence has taken its buffer;
// - frame sequence: from the sequence's buffer (FrameSequence::FrameBlock) on;
// - main part: from the main picture's buffer (MainPart::PictureBuffer) on, through the
//   silent wait, the fade-in, the run and the fade-outs;
// - ending: text mode again after the show (the closing page; the program mostly ends
//   before another frame is shown, so this is seen at the end).
#pragma once

namespace qor {
class Program;
}
namespace qor::platform {
class Machine;
}

namespace qor::frontend {

enum class ShowStage { kSetup, kTitle, kFrameSequence, kMainPart, kEnding };

// "setup", "title", "frame sequence", "main part", "ending".
const char* StageName(ShowStage stage);

// Follows one run: looked at every display frame, it remembers that the show began.
class ShowStageWatch {
 public:
  // At a display frame, while the program runs.
  ShowStage Look(const Program& program);
  // Once the program has ended (or was stopped), from the display it left.
  ShowStage LookAtEnd(platform::Machine& m);

 private:
  ShowStage FromMode(bool graphics, const Program* program);

  bool show_began_ = false;
  ShowStage last_ = ShowStage::kSetup;
};

}  // namespace qor::frontend
