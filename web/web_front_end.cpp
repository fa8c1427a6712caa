#include "web/web_front_end.h"

#include <emscripten.h>

#include "frontend/sound_output/linear_resampler.h"
#include "frontend/sound_output/stage_converter.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "web/page_calls.h"

namespace qor::web {

namespace {

const platform::Time kFramePeriod = platform::Vga::FrameStart(1);
// The longest the browser waits for its turn while the machine runs behind its time
// (paced) or races ahead (unpaced).
constexpr frontend::HostNanos kLongestPacedRun = 50'000'000;
#ifdef QOR_WEB_CHECKED
constexpr frontend::HostNanos kLongestUnpacedRun = 0;  // the tests' build: at every frame
#else
constexpr frontend::HostNanos kLongestUnpacedRun = 100'000'000;
#endif
// Frames after the program's end that bring its final screen to the page.
constexpr int kFinalFrames = 3;

frontend::Pacing::Settings PacingSettings() {
  frontend::Pacing::Settings s;
  s.frame_period = kFramePeriod;
  s.refresh_hz = 0;  // the browser presents at its own refresh; the front end waits for it
  return s;
}

}  // namespace

frontend::HostNanos PageNow() {
  return static_cast<frontend::HostNanos>(emscripten_get_now() * 1e6);
}

int PageSound::WantedRate() const {
  if (format_.rate <= 0 || mode_ == frontend::SoundOutput::kLinear) return 0;
  return frontend::StageConverter(mode_ == frontend::SoundOutput::kCard).RateFor(format_);
}

void PageSound::Poll() {
  const int wanted = WantedRate();
  if (wanted != asked_) {
    asked_ = wanted;
    feed_.reset();
    page::OpenSound(wanted);
  }
  if (feed_) return;
  rate_ = page::SoundRate();
  if (rate_ <= 0) return;  // none yet, or the page is opening the one asked for
  std::unique_ptr<frontend::SoundConverter> converter;
  if (wanted > 0 && rate_ == wanted)
    converter = std::make_unique<frontend::StageConverter>(mode_ == frontend::SoundOutput::kCard);
  else
    converter = std::make_unique<frontend::LinearResampler>(rate_);
  feed_ = std::make_unique<frontend::AudioFeed>(static_cast<frontend::AudioDevice&>(*this), pacing_,
                                                &PageNow, std::move(converter));
}

void PageSound::SetMode(frontend::SoundOutput mode) {
  mode_ = mode;
  feed_.reset();
  asked_ = -1;  // asked again, for the new mode, at the next frame
}

void PageSound::OnAudio(platform::Time start, platform::AudioFormat format,
                        std::span<const std::uint8_t> samples) {
  if (recording_)
    page::RecordSound(samples.data(), static_cast<int>(samples.size()), format.rate,
                      format.channels);
  format_ = format;
  if (WantedRate() != asked_) feed_.reset();  // another device's rate: at the next frame
  if (feed_) feed_->OnAudio(start, format, samples);
}

void PageSound::Queue(std::span<const std::int16_t> stereo) {
  page::QueueSound(stereo.data(), static_cast<int>(stereo.size() / 2));
}

std::int64_t PageSound::QueuedFrames() const {
  return page::SoundQueuedFrames();
}

WebFrontEnd::WebFrontEnd(std::int64_t stop_frame, bool play_on, frontend::SoundOutput sound)
    : stop_frame_(stop_frame),
      play_on_(play_on),
      pacing_(PacingSettings()),
      sound_(pacing_, sound) {
  last_return_ = PageNow();
}

bool WebFrontEnd::WantsPixels(std::int64_t number) {
  return stop_frame_ < 0 || final_ || number == stop_frame_;
}

void WebFrontEnd::OnFrame(const platform::FrameView& frame) {
  last_number_ = frame.number;
  last_time_ = frame.time;
  picture_.Take(frame);
  if (stop_frame_ < 0)
    Paced(frame);
  else
    Unpaced(frame);
}

void WebFrontEnd::Paced(const platform::FrameView& frame) {
  sound_.Poll();
  for (;;) {
    const frontend::HostNanos now = PageNow();
    sound_.ReportPosition(now);
    const bool ahead = pacing_.WaitBefore(frame.time, now) > 0;
    if (!ahead && now - last_return_ < kLongestPacedRun) return;
    Present();
    page::WaitForRefresh();
    if (page::Stopping()) throw platform::MachineStop{"stopped by the page"};
    last_return_ = PageNow();
    if (!ahead) return;
  }
}

void WebFrontEnd::Unpaced(const platform::FrameView& frame) {
  if (frame.number == stop_frame_ && play_on_) {
    Present();
    stop_frame_ = -1;
    while (page::Holding()) page::WaitForRefresh();
    last_return_ = PageNow();
    return;
  }
  if (frame.number == stop_frame_) {
    Present();
    reached_ = true;
    throw platform::MachineStop{"frame reached"};
  }
  if (final_) {
    Present();
    page::Yield();
  } else if (PageNow() - last_return_ >= kLongestUnpacedRun) {
    page::Yield();
    last_return_ = PageNow();
  }
}

void WebFrontEnd::Present() {
  if (picture_.FirstChanged() == picture_.EndChanged()) return;
  page::Present(picture_.Rgba(), picture_.Width(), picture_.Height(), picture_.FirstChanged(),
                picture_.EndChanged(), static_cast<double>(picture_.Number()));
  picture_.MarkShown();
}

bool WebFrontEnd::Key(std::string_view code, std::string_view key, bool down, bool repeat) {
  if (!PcKeyForDom(code, key, false)) return false;
  // The unpaced run takes its key script only; the final frames take nothing.
  if (stop_frame_ >= 0 || final_ || !m_) return true;
  // The page's keys come in while the machine waits after frame last_number_.
  const std::int64_t frame = last_number_ + 1;
  Send(down ? live_.Press(code, key, repeat, frame) : live_.Release(code, frame));
  return true;
}

void WebFrontEnd::ReleaseKeys() {
  for (const frontend::KeyEvent& e : live_.ReleaseAll(last_number_ + 1)) Send(e);
}

void WebFrontEnd::Send(const frontend::KeyEvent& event) {
  if (!m_ || event.bytes.empty()) return;
  frontend::ScheduleKeys(*m_, {event});
}

void WebFrontEnd::ShowFinalScreen(platform::Machine& m) {
  final_ = true;
  m.SetFrameSink(this);
  try {
    m.Spend(kFramePeriod * kFinalFrames);
  } catch (const platform::MachineStop&) {
  }
  m.SetFrameSink(nullptr);
  Present();
  // Keys still down go up (the machine has stopped: it takes them at once).
  for (const frontend::KeyEvent& e : live_.ReleaseAll(last_number_ + 1))
    for (std::uint8_t b : e.bytes) m.kbc().Send(b);
  m_ = nullptr;
}

}  // namespace qor::web
