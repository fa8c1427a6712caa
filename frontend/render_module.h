// `qor --render-module`: plays a module file through the program's own loader, mixer and
// sequencer on an emulated machine, with the output buffer never full, and writes the
// mixer's bytes as they come to an 8-bit WAV file: the music as the player makes it,
// without the card's gaps. With `--sound-output`, the same bytes as `qor` plays them
// instead (frontend/sound_output), as a 16-bit stereo WAV file at 48000 or 44100 Hz. By default the
// song once through: the render ends where the order leads back to a row already played
// (player/song_end.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::frontend {

// args: everything after `--render-module`:
//   FILE --rate HZ [--stereo] [--loops N | --seconds N] [--base OFFSET]
//        [--sound-output card|clean|linear [--output-rate 44100|48000]] -o OUT.wav
// Returns the process exit code: 0 done, 1 the module could not be played, 2 bad usage.
int RenderModuleMain(const std::vector<std::string>& args);
// The same with the WAV's data kept within `max_data_bytes` instead of the format's limit
// (kWavMaxDataBytes), so that tests reach the limit without gigabytes.
int RenderModuleMain(const std::vector<std::string>& args, std::uint64_t max_data_bytes);

}  // namespace qor::frontend
