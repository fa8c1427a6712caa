// What the C++ side asks of the page's script (qor.js), which hands these functions to
// the module as `Module.page`. Only the WebAssembly build has them.
#pragma once

#include <cstdint>

namespace qor::web::page {

// Puts rows [first, end) of an RGBA picture of `width` x `height` on the canvas.
void Present(const std::uint8_t* rgba, int width, int height, int first, int end,
             double frame_number);
// Returns at the display's next refresh (the browser's next animation frame); a hidden
// page has none, so the machine stands still until the page is shown again.
void WaitForRefresh();
// Whether the page wants the machine to hold where it is (a link's frame to play on
// from, until the visitor's first gesture).
bool Holding();
// Whether the page wants the run to stop (to start it again).
bool Stopping();
// Lets the browser run what is waiting (events, painting) and returns at once after.
void Yield();
// Asks for the sound device at `rate` (0: the browser's own), to be opened once the
// page's sound may start (browsers start sound only after a gesture) or in place of the
// one that runs.
void OpenSound(int rate);
// The rate of the sound device asked for last, once it runs; 0 before. A rate the
// browser would not take gives a device at its own rate.
int SoundRate();
void QueueSound(const std::int16_t* stereo, int frames);
std::int64_t SoundQueuedFrames();
// The card's output as it comes: unsigned 8-bit samples, interleaved when stereo.
void RecordSound(const std::uint8_t* samples, int count, int rate, int channels);
// The run began: `run` is handed back with the page's keys.
void Started(void* run);
// The run ended with `code` after `seconds` of emulated time; `text` is the final text
// screen (empty in a graphics mode); `reached`: the frame asked for was shown.
void Ended(int code, const char* text, bool reached, double seconds);

}  // namespace qor::web::page
