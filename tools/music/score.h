// The score: a tracker's patterns written as text, one line per row, so that a musician can
// read and edit it.
//
//   title torva qor                          (at most 20 characters)
//   pattern theme                            (a name; its rows follow)
//   00  A-1 01 F06 | A-1 02 000 | ... .. ... | E-2 05 037
//   04  ... .. ... | ... .. A04 | C-3 03 000 | ... .. ...
//   order intro theme theme break            (the song positions, any number of lines)
//
// A row starts with its number (decimal 00..63, rising; rows left out are empty), then one
// cell per channel 1..4 separated by "|": note (C-1..B-3, "---" or "..." for none),
// instrument (hex 01..1F, ".." or "00" for none) and effect (three hex digits, "..." for
// none). "#" starts a comment. The player plays only these effects: 0xy arpeggio, 1xx/2xx
// slides, 3xx tone portamento, 4xy vibrato, 5xy/6xy the two with a volume slide, 9xx sample
// offset, Axy volume slide, Bxx position jump (xx = position from 00), Cxx volume (to 40),
// Dxx pattern break (xx = row in hex, below 40), E9x retrigger, EAx/EBx fine volume and
// Fxx speed (01..1F).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/music/fault.h"
#include "tools/music/instruments.h"

namespace qor::music {

inline constexpr int Rows = 64;
inline constexpr int Channels = 4;
inline constexpr int NoteCount = 36;  // C-1 .. B-3, one row of the period table

struct Cell {
  int note = -1;  // 0..35 (0 = C-1), -1 for none
  int instrument = 0;
  int command = 0;
  int parameter = 0;
  int line = 0;  // source line, 0 for a row that is not written
};

struct Pattern {
  std::string name;
  int line = 0;
  std::array<std::array<Cell, Channels>, Rows> rows{};
};

struct Score {
  std::string title;
  std::vector<Pattern> patterns;    // numbered by first use in the order list
  std::vector<std::string> unused;  // patterns that no position plays; not stored
  std::vector<int> order;           // pattern number per song position
  int order_line = 0;
};

// Reads the score and checks everything it can without the instruments.
Score ReadScore(std::string_view text, const std::string& file, Faults& faults);

// The checks that need the instruments: that every instrument used exists, and that sample
// offsets stay inside the sample they move.
void CheckInstruments(const Score& score, const InstrumentSet& instruments, const std::string& file,
                      Faults& faults);

// The song as the player runs it: it starts at position 0, row 0, speed 6, and follows
// speeds, breaks and jumps until it reaches a row it has played before at the same speed.
struct SongWalk {
  double seconds = 0;     // until the first row is played again
  int loop_position = 0;  // where it comes back to
  int loop_row = 0;
  bool runs_off = false;  // went past the last position instead
  struct Entry {
    int position = 0;
    double seconds = 0;  // from the song's first row
  };
  std::vector<Entry> entered;  // each position as the song enters it, in playing order
};
SongWalk WalkSong(const Score& score);

// The tracker's period for a note 0..35 (finetune 0).
int NotePeriod(int note);
std::string NoteName(int note);

}  // namespace qor::music
