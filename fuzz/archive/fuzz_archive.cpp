// The archive directory with every load, and the decoder on the raw bytes; mutated with
// the archive's structure in view.
#include "fuzz/archive/archive_case.h"
#include "fuzz/archive/archive_mutator.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunArchiveCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  return qor::fuzz::MutateArchive(data, size, max_size, seed, LLVMFuzzerMutate);
}
