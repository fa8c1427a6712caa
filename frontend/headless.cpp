#include "frontend/headless.h"

#include <memory>

#include "control/program.h"
#include "frontend/text_dump.h"
#include "frontend/wav_recorder.h"
#include "platform/machine.h"
#if __has_include("frontend/frame_recorder.h")
#include "frontend/frame_recorder.h"
#define QOR_HAVE_FRAME_RECORDER 1
#endif

namespace qor::frontend {

namespace {

// Hands each sound chunk to the recorder and to the front end's own sink.
class AudioTee : public platform::AudioSink {
 public:
  AudioTee(platform::AudioSink* a, platform::AudioSink* b) : a_(a), b_(b) {}
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override {
    if (a_) a_->OnAudio(start, format, samples);
    if (b_) b_->OnAudio(start, format, samples);
  }

 private:
  platform::AudioSink* a_;
  platform::AudioSink* b_;
};

#ifdef QOR_HAVE_FRAME_RECORDER
// Hands each frame to the recorder and to the front end's own sink.
class FrameTee : public platform::FrameSink {
 public:
  FrameTee(platform::FrameSink* a, platform::FrameSink* b) : a_(a), b_(b) {}
  bool WantsPixels(std::int64_t n) override {
    bool wa = a_ && a_->WantsPixels(n);
    bool wb = b_ && b_->WantsPixels(n);
    return wa || wb;
  }
  void OnFrame(const platform::FrameView& f) override {
    if (a_) a_->OnFrame(f);
    if (b_) b_->OnFrame(f);
  }

 private:
  platform::FrameSink* a_;
  platform::FrameSink* b_;
};
#endif

int StopCode(const platform::MachineStop& s) {
  if (s.reason == "reboot") return kExitReboot;
  if (s.reason == "time limit") return kExitTimeLimit;
  return kExitStopped;
}

}  // namespace

int RunIntro(const Options& options, std::ostream& screen, bool ansi, RunHooks hooks) {
  platform::Machine m(options.machine);
  ScheduleKeys(m, options.keys);
  if (options.seconds) m.StopAt(platform::Seconds(*options.seconds), "time limit");

  std::unique_ptr<WavRecorder> wav;
  std::unique_ptr<AudioTee> audio_tee;
  platform::AudioSink* audio = hooks.audio_sink;
  if (!options.wav.empty()) {
    wav = std::make_unique<WavRecorder>(options.wav);
    audio_tee = std::make_unique<AudioTee>(wav.get(), hooks.audio_sink);
    audio = audio_tee.get();
  }
  if (audio) m.SetAudioSink(audio);
  platform::FrameSink* frames = hooks.frame_sink;
#ifdef QOR_HAVE_FRAME_RECORDER
  std::unique_ptr<FrameRecorder> recorder;
  std::unique_ptr<FrameTee> tee;
  if (!options.record_dir.empty() || !options.shots.empty() || !options.video.empty()) {
    FrameRecorder::Options ro;
    ro.dir = options.record_dir;
    ro.every = options.every;
    ro.shots = options.shots;
    ro.video = options.video;
    recorder = std::make_unique<FrameRecorder>(std::move(ro));
    tee = std::make_unique<FrameTee>(recorder.get(), hooks.frame_sink);
    frames = tee.get();
  }
#endif
  if (frames) m.SetFrameSink(frames);

  int code = 0;
  {
    Program program(m);
    try {
      program.control.ProgramStart();
    } catch (const platform::ProgramExit& e) {
      code = e.code;
    } catch (const platform::MachineStop& s) {
      code = StopCode(s);
    }
  }
  m.SetFrameSink(nullptr);
  m.SetAudioSink(nullptr);
#ifdef QOR_HAVE_FRAME_RECORDER
  if (recorder) recorder->Finish();
#endif
  if (wav) wav->Finish();
  screen << DumpTextScreen(m, ansi);
  return code;
}

}  // namespace qor::frontend
