#include "tests/e2e/stages.h"

#include <algorithm>

namespace qor::e2e {

namespace {

std::int64_t ShowEnd(const RunResult& r, std::int64_t shown) {
  std::int64_t end = -1;
  for (const FrameFact& f : r.frames)
    if (f.number >= shown && f.mode == 0x13 && f.light > 0) end = f.number + 1;
  return end;
}

}  // namespace

Stages FindStages(const RunResult& r) {
  Stages s;
  if (!r.frames.empty()) s.last = r.frames.back().number;
  auto graphics = [](const FrameFact& f) { return f.mode == 0x13; };
  auto lit = [](const FrameFact& f) { return f.light > 0; };
  // The mode set itself shows the BIOS palette for a frame before the program blacks it.
  const std::int64_t shown = FirstFrame(r, graphics);
  if (shown < 0) return s;
  const std::int64_t black = FirstFrame(
      r, [](const FrameFact& f) { return f.light == 0; }, shown);
  if (black < 0) return s;
  s.title = FirstFrame(r, lit, black);
  if (s.title < 0) return s;
  s.title_len = RunLength(r, s.title, lit);
  s.main = FirstFrame(
      r, [](const FrameFact& f) { return f.split < 400; }, shown);
  // The animation lights all colours; the main part's preparation only the scroller's.
  s.sequence = FirstFrame(
      r, [](const FrameFact& f) { return f.picture > 0; }, s.title + s.title_len);
  if (s.sequence >= 0 && (s.main < 0 || s.sequence < s.main))
    s.sequence_len = RunLength(r, s.sequence, [&](const FrameFact& f) {
      return lit(f) && (s.main < 0 || f.number < s.main);
    });
  else
    s.sequence = -1;
  if (s.main < 0) {
    s.show_end = ShowEnd(r, shown);
    return s;
  }
  s.split = r.frames[static_cast<std::size_t>(s.main - r.frames.front().number)].split;
  s.fade_in = FirstFrame(
      r, [](const FrameFact& f) { return f.picture > 0; }, s.main);
  if (s.fade_in >= 0) {
    std::uint32_t full = 0;
    for (const FrameFact& f : r.frames)
      if (f.number >= s.fade_in) full = std::max(full, f.picture);
    s.picture_full = FirstFrame(
        r, [&](const FrameFact& f) { return f.picture == full; }, s.fade_in);
  }
  s.show_end = ShowEnd(r, shown);
  return s;
}

}  // namespace qor::e2e
