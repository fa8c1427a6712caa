// The scroller over any text, glyph table and font.
#include "fuzz/scroller/scroller_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qor::fuzz::RunScrollerCase(data, size).fault.empty()) __builtin_trap();
  return 0;
}
