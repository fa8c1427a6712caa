// The archive directory with every load, and the decoder on the raw bytes.
#include "fuzz/archive/archive_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunArchiveCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}
