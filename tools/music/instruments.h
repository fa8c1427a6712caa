// The instrument list: one line per instrument, its number (hex 01..1F, as the score writes
// it), its name, the kind of sound and the generator's settings, e.g.
//
//   01 kick  kick  length=2400 volume=64 from=170 to=46 decay=0.12
//
// `volume` (0..64) is the instrument's default volume; the other settings belong to the kind
// (tools/music/synth.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/music/fault.h"
#include "tools/music/synth.h"

namespace qor::music {

inline constexpr int MaxInstruments = 31;

struct Instrument {
  int number = 0;  // 1..31
  std::string name;
  int volume = 64;
  SampleData sample;
  int line = 0;
};

class InstrumentSet {
 public:
  void Add(Instrument instrument);
  const Instrument* Find(int number) const;
  const std::vector<Instrument>& All() const { return list_; }  // by number

 private:
  std::vector<Instrument> list_;
};

// Reads the list and makes every sample.
InstrumentSet ReadInstruments(std::string_view text, const std::string& file, Faults& faults);

}  // namespace qor::music
