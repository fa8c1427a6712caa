#include "frontend/show_stage.h"

#include "control/program.h"
#include "platform/vga.h"

namespace qor::frontend {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
}  // namespace

const char* StageName(ShowStage stage) {
  switch (stage) {
    case ShowStage::kSetup:
      return "setup";
    case ShowStage::kTitle:
      return "title";
    case ShowStage::kFrameSequence:
      return "frame sequence";
    case ShowStage::kMainPart:
      return "main part";
    case ShowStage::kEnding:
      return "ending";
  }
  return "";
}

ShowStage ShowStageWatch::Look(const Program& p) {
  return FromMode(p.m.vga().Mode() == kGraphicsMode, &p);
}

ShowStage ShowStageWatch::LookAtEnd(platform::Machine& m) {
  return FromMode(m.vga().Mode() == kGraphicsMode, nullptr);
}

ShowStage ShowStageWatch::FromMode(bool graphics, const Program* p) {
  if (!graphics) {
    last_ = show_began_ ? ShowStage::kEnding : ShowStage::kSetup;
  } else {
    show_began_ = true;
    if (!p)  // the program is gone: the stage it was last seen in
      last_ = last_ == ShowStage::kSetup ? ShowStage::kTitle : last_;
    else if (p->main_part.PictureBuffer != 0)
      last_ = ShowStage::kMainPart;
    else if (p->frames.FrameBlock != 0)
      last_ = ShowStage::kFrameSequence;
    else
      last_ = ShowStage::kTitle;
  }
  return last_;
}

}  // namespace qor::frontend
