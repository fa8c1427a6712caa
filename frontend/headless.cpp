#include "frontend/headless.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "frontend/cpu_stats.h"
#include "frontend/frame_recorder.h"
#include "frontend/host_interrupts.h"
#include "frontend/run_program.h"
#include "frontend/text_dump.h"
#include "frontend/wav_recorder.h"
#include "platform/machine.h"

namespace qor::frontend {

namespace {

// Hands every frame to each of several sinks; pixels are drawn when any of them wants.
class FrameFanOut : public platform::FrameSink {
 public:
  void Add(platform::FrameSink* s) {
    if (s) sinks_.push_back(s);
  }
  bool Empty() const { return sinks_.empty(); }
  bool WantsPixels(std::int64_t n) override {
    bool any = false;
    for (platform::FrameSink* s : sinks_) any = s->WantsPixels(n) || any;
    return any;
  }
  void OnFrame(const platform::FrameView& f) override {
    for (platform::FrameSink* s : sinks_) s->OnFrame(f);
  }

 private:
  std::vector<platform::FrameSink*> sinks_;
};

// Hands every chunk of the card's output to each of several sinks.
class AudioFanOut : public platform::AudioSink {
 public:
  void Add(platform::AudioSink* s) {
    if (s) sinks_.push_back(s);
  }
  bool Empty() const { return sinks_.empty(); }
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override {
    for (platform::AudioSink* s : sinks_) s->OnAudio(start, format, samples);
  }

 private:
  std::vector<platform::AudioSink*> sinks_;
};

// A run in which the card played nothing (no card, "No sound output", or a stop before
// the music began) still gets a WAV file of its whole length, silent, as a run with music
// gets one from power-on to its end: it lines up with the run's video and frames.
void FillSilentRun(WavRecorder& wav, platform::Time length, const std::string& name) {
  if (wav.FramesWritten() > 0) return;
  constexpr platform::AudioFormat kFormat{22050, 1};
  const auto frames = static_cast<std::int64_t>(static_cast<platform::Wide>(length) * kFormat.rate /
                                                platform::kPicosPerSecond);
  const std::vector<std::uint8_t> second(kFormat.rate, 0x80);
  for (std::int64_t done = 0; done < frames;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kFormat.rate, frames - done));
    const auto start = static_cast<platform::Time>(static_cast<platform::Wide>(done) *
                                                   platform::kPicosPerSecond / kFormat.rate);
    wav.OnAudio(start, kFormat, std::span(second.data(), n));
    done += static_cast<std::int64_t>(n);
  }
  std::cerr << "qor: the sound card played nothing in this run; " << name << " holds its "
            << static_cast<double>(length) / platform::kPicosPerSecond << " s as silence\n";
}

}  // namespace

int RunIntro(const Options& options, std::ostream& screen, bool ansi, RunHooks hooks) {
  HostInterrupts host_stop;
  platform::Machine m(options.machine);
  host_stop.Watch(m);
  ScheduleKeys(m, options.keys);
  if (options.seconds) m.StopAt(platform::Seconds(*options.seconds), "time limit");

  FrameFanOut frames;
  AudioFanOut audio;
  std::unique_ptr<WavRecorder> wav;
  if (!options.wav.empty()) {
    wav = std::make_unique<WavRecorder>(options.wav);
    audio.Add(wav.get());
  }
  std::unique_ptr<FrameRecorder> recorder;
  if (!options.record_dir.empty() || !options.shots.empty() || !options.video.empty()) {
    recorder = std::make_unique<FrameRecorder>(FrameRecorder::Options{
        options.record_dir, options.every, options.shots, options.video, options.video_settings});
    frames.Add(recorder.get());
    if (!options.video.empty()) audio.Add(recorder.get());  // the video's sound
  }
  frames.Add(hooks.frame_sink);
  audio.Add(hooks.audio_sink);
  if (!frames.Empty()) m.SetFrameSink(&frames);
  if (!audio.Empty()) m.SetAudioSink(&audio);
  if (hooks.attach) hooks.attach(m);

  int code = RunProgram(m);
  m.SetFrameSink(nullptr);
  m.SetAudioSink(nullptr);
  if (options.cpu_stats) std::cerr << CpuStatsText(m);
  if (hooks.finished) hooks.finished(m);
  screen << DumpTextScreen(m, ansi);
  if (wav) {
    FillSilentRun(*wav, m.Now(), options.wav.string());
    wav->Finish();
  }
  if (recorder) {
    recorder->Finish();
    for (const auto& failed : recorder->Failures())
      std::cerr << "qor: could not write " << failed.string() << "\n";
    if (!recorder->Failures().empty()) return kExitHostError;
  }
  return code;
}

}  // namespace qor::frontend
