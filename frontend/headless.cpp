#include "frontend/headless.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "frontend/host/host_interrupts.h"
#include "frontend/realtime/run_program.h"
#include "frontend/realtime/text_dump.h"
#include "frontend/record/frame_recorder.h"
#include "frontend/record/wav_recorder.h"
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

// Until the card plays, the WAV file takes the run's silence as the machine's time
// passes, a second at a time.
void ArmSilence(platform::Machine& m, WavRecorder& wav) {
  m.sched().After(platform::Seconds(1), [&m, &wav] {
    wav.Pass(m.Now());
    if (wav.PlayedNothing()) ArmSilence(m, wav);
  });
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
    ArmSilence(m, *wav);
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
  if (hooks.finished) hooks.finished(m);
  screen << DumpTextScreen(m, ansi);
  if (wav) {
    // A run in which the card played nothing (no card, "No sound output", or a stop
    // before the music began) gets a WAV file of its whole length, silent, as a run with
    // music gets one from power-on to its end: it lines up with the run's video and
    // frames.
    wav->Pass(m.Now());
    if (wav->PlayedNothing())
      std::cerr << "qor: the sound card played nothing in this run; " << options.wav.string()
                << " holds its " << static_cast<double>(m.Now()) / platform::kPicosPerSecond
                << " s as silence\n";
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
