// The stages of the show as the display frames show them: the title and the frame
// sequence are the first two stretches of lit frames in the 256-colour mode, the main
// part begins with the frame whose line compare is the split line, and its picture is
// lit from the fade-in on.
#pragma once

#include <cstdint>

#include "tests/e2e/intro_run.h"

namespace qor::e2e {

struct Stages {
  std::int64_t title = -1;     // first lit frame of the title
  std::int64_t title_len = 0;  // lit frames of the title
  std::int64_t sequence = -1;  // first lit frame of the frame sequence
  std::int64_t sequence_len = 0;
  std::int64_t main = -1;          // first frame with the split screen
  std::uint16_t split = 0;         // its line compare
  std::int64_t fade_in = -1;       // first frame with the picture's colours lit
  std::int64_t picture_full = -1;  // first frame at the picture's full colours
  std::int64_t show_end = -1;      // first frame after the last lit one of the show
  std::int64_t last = -1;          // the last frame the run showed
};

Stages FindStages(const RunResult& r);

}  // namespace qor::e2e
