#include "video/frame_sequence.h"

#include "control/program.h"

namespace qor {

FrameSequence::FrameSequence(Program& p) : p_(p) {}

}  // namespace qor
