// The frame stream decoder on a whole FrameBlock; mutated frame by frame.
#include "fuzz/frames/frames_case.h"
#include "fuzz/frames/frames_mutator.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunFramesCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  return qor::fuzz::MutateFrames(data, size, max_size, seed, LLVMFuzzerMutate);
}
