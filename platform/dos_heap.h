// The program's own heap inside its image: a first-fit free list over the heap's bytes,
// handed out in 8-byte units as normalised far pointers (offset below 16), as the
// language's run time does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos.h"

namespace qor::platform {

struct Dos::Heap {
  struct Range {
    std::uint32_t start;  // bytes from the heap's first paragraph
    std::uint32_t size;
  };
  std::vector<Range> free{{0, kHeapBytes}};
};

}  // namespace qor::platform
