// The module loader followed by seconds of mixing and sequencing.
#include "fuzz/module/module_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunModuleCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}
