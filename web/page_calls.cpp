#include "web/page_calls.h"

#include <emscripten.h>

// The page's functions, reached through Module.page (see qor.js).
EM_JS(void, qor_page_present, (const void* rgba, int w, int h, int first, int end, double n),
      { Module.page.present(rgba, w, h, first, end, n); });
EM_ASYNC_JS(void, qor_page_refresh, (), { await Module.page.nextRefresh(); });
EM_ASYNC_JS(void, qor_page_yield, (), { await Module.page.yieldToBrowser(); });
EM_JS(int, qor_page_holding, (), { return Module.page.holding() ? 1 : 0; });
EM_JS(int, qor_page_stopping, (), { return Module.page.stopping() ? 1 : 0; });
EM_JS(void, qor_page_open_sound, (int rate), { Module.page.openSound(rate); });
EM_JS(int, qor_page_sound_rate, (), { return Module.page.soundRate(); });
EM_JS(void, qor_page_queue_sound, (const void* stereo, int frames),
      { Module.page.queueSound(stereo, frames); });
EM_JS(double, qor_page_sound_queued, (), { return Module.page.soundQueued(); });
EM_JS(void, qor_page_record_sound, (const void* samples, int count, int rate, int channels),
      { Module.page.recordSound(samples, count, rate, channels); });
EM_JS(void, qor_page_started, (void* run), { Module.page.started(run); });
EM_JS(void, qor_page_ended, (int code, const char* text, int reached, double seconds),
      { Module.page.ended(code, UTF8ToString(text), reached != 0, seconds); });

namespace qor::web::page {

void Present(const std::uint8_t* rgba, int width, int height, int first, int end,
             double frame_number) {
  qor_page_present(rgba, width, height, first, end, frame_number);
}
void WaitForRefresh() {
  qor_page_refresh();
}
bool Holding() {
  return qor_page_holding() != 0;
}
bool Stopping() {
  return qor_page_stopping() != 0;
}
void Yield() {
  qor_page_yield();
}
void OpenSound(int rate) {
  qor_page_open_sound(rate);
}
int SoundRate() {
  return qor_page_sound_rate();
}
void QueueSound(const std::int16_t* stereo, int frames) {
  qor_page_queue_sound(stereo, frames);
}
std::int64_t SoundQueuedFrames() {
  return static_cast<std::int64_t>(qor_page_sound_queued());
}
void RecordSound(const std::uint8_t* samples, int count, int rate, int channels) {
  qor_page_record_sound(samples, count, rate, channels);
}
void Started(void* run) {
  qor_page_started(run);
}
void Ended(int code, const char* text, bool reached, double seconds) {
  qor_page_ended(code, text, reached, seconds);
}

}  // namespace qor::web::page
