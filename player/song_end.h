// Where a song comes round. The sequencer never stops by itself (the intro loops its music
// until the show ends); a renderer that wants the song once through stops where the order
// leads back to a row already played, as tracker renderers do. This watch reads the
// sequencer's state between ticks and changes nothing in the player.
#pragma once

#include <bitset>

#include "player/module_player.h"

namespace qor {

class SongEndWatch {
 public:
  // Whether the player's next Tick reads a row (a row tick) rather than running the
  // effects between rows.
  static bool NextTickReadsRow(const ModulePlayer& player);

  // Called before each row tick: notes the row that tick reads (song position and row) and
  // tells whether this pass of the song has read it before.
  bool ReadsRowAgain(const ModulePlayer& player);

  // Forgets the rows read, so that the row noted last starts a new pass.
  void StartPass();

 private:
  std::bitset<128 * 64> read_;
  std::size_t last_ = 0;
};

}  // namespace qor
