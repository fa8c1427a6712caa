// The configuration file read and the setup menu run over it, keys scripted from the input.
#include "fuzz/setup/setup_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunSetupCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}
