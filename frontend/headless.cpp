#include "frontend/headless.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/cpu_stats.h"
#include "frontend/host/host_interrupts.h"
#include "frontend/realtime/run_program.h"
#include "frontend/realtime/text_dump.h"
#include "frontend/record/frame_recorder.h"
#include "frontend/record/wav_recorder.h"
#include "frontend/run_progress.h"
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

// What the recordings hold, as the status line tells it; `in_full` for the summary.
std::string WrittenText(const FrameRecorder* recorder, const WavRecorder* wav,
                        const Options& options, bool in_full) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (recorder) {
    const FrameRecorder::Written w = recorder->Progress();
    if (!options.video.empty() && (recorder->VideoRunning() || w.video_bytes > 0)) {
      add("video " + BytesText(w.video_bytes));
      if (in_full) text += " (" + std::to_string(w.video_frames) + " frames)";
    }
    if (!options.record_dir.empty())
      add(std::to_string(w.series_frames) + (w.series_frames == 1 ? " PNG" : " PNGs"));
  }
  if (wav) add("WAV " + BytesText(wav->BytesOnDisk()));
  return text;
}

}  // namespace

bool IsLongRun(const Options& options) {
  return options.seconds || !options.video.empty() || !options.record_dir.empty() ||
         !options.wav.empty();
}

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
  std::optional<RunProgress> progress;
  if (hooks.status_line) {
    progress.emplace(std::cerr, STDERR_FILENO, options.seconds, [&](bool in_full) {
      return WrittenText(recorder.get(), wav.get(), options, in_full);
    });
    frames.Add(&*progress);
  }
  if (!frames.Empty()) m.SetFrameSink(&frames);
  if (!audio.Empty()) m.SetAudioSink(&audio);
  if (hooks.attach) hooks.attach(m);

  ProgramWatch watch;
  watch.begun = [&](const Program& p) {
    if (progress) progress->Watch(p);
  };
  int code = RunProgram(m, &watch);
  m.SetFrameSink(nullptr);
  m.SetAudioSink(nullptr);
  if (progress) progress->ProgramEnded(m);
  if (options.cpu_stats) std::cerr << CpuStatsText(m);
  if (hooks.finished) hooks.finished(m, watch.stopped);
  screen << DumpTextScreen(m, ansi) << std::flush;
  if (progress && (wav || recorder)) progress->Finishing();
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
  if (recorder) recorder->Finish();
  if (progress) progress->End();
  if (recorder) {
    for (const auto& failed : recorder->Failures())
      std::cerr << "qor: could not write " << failed.string() << "\n";
    if (!recorder->Failures().empty()) return kExitHostError;
  }
  return code;
}

}  // namespace qor::frontend
