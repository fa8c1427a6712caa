#include "player/song_end.h"

namespace qor {

bool SongEndWatch::NextTickReadsRow(const ModulePlayer& player) {
  // Tick counts down first and reads the row when the count reaches 0.
  return static_cast<std::uint8_t>(player.TickCounter - 1) == 0;
}

bool SongEndWatch::ReadsRowAgain(const ModulePlayer& player) {
  // Between ticks the song position is 1..128 and the row 0..63 (the sequencer wraps both).
  last_ = (static_cast<std::size_t>(player.SongPosition - 1) % 128) * 64 + player.CurrentRow % 64;
  const bool again = read_.test(last_);
  read_.set(last_);
  return again;
}

void SongEndWatch::StartPass() {
  read_.reset();
  read_.set(last_);
}

}  // namespace qor
