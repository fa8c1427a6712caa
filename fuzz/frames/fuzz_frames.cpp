// The frame stream decoder on a whole FrameBlock.
#include "fuzz/frames/frames_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunFramesCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}
