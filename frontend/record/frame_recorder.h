// Saves display frames: every Nth frame as a PNG named by its frame number into a
// folder, single shots at given frame numbers, and a video (frontend/video_recorder.h).
// Frame numbers count display frames from the machine's start, as the key script's "f"
// times do.
//
// The series' PNGs are encoded on worker threads, each into a temporary of the host
// output door (platform/host_output.h), and put under their names in frame order once
// complete: the folder always holds the
// frames from the first on, each one whole, and Finish waits for the last.
//
// For sound in the video, the recorder is also an audio sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frontend/record/ffmpeg_process.h"
#include "frontend/record/ordered_workers.h"
#include "frontend/record/video_recorder.h"
#include "platform/sinks.h"

namespace qor {

class FrameRecorder : public platform::FrameSink, public platform::AudioSink {
 public:
  struct Options {
    std::filesystem::path dir;  // empty: no series of frames
    int every = 1;
    std::vector<std::pair<std::int64_t, std::filesystem::path>> shots;
    std::filesystem::path video;  // empty: no video
    frontend::VideoSettings video_settings;
  };

  // Creates the folder and starts the video. Without ffmpeg on PATH it says so on stderr
  // and records no video (the video counts as a failure). Throws std::runtime_error, with
  // the reason in the program's words, when the folder cannot be made or the video's
  // file cannot be written.
  explicit FrameRecorder(Options options);
  ~FrameRecorder() override;
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  bool WantsPixels(std::int64_t frame_number) override;
  void OnFrame(const platform::FrameView& frame) override;
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;

  // Waits for every frame of the series and finishes the video.
  void Finish();

  bool VideoRunning() const { return video_ != nullptr; }

  // What the recordings hold so far, for a status line.
  struct Written {
    std::int64_t series_frames = 0;  // PNG files of the series saved
    std::int64_t video_frames = 0;   // video frames handed to ffmpeg
    std::uint64_t video_bytes = 0;   // VideoRecorder::BytesOnDisk, kept once finished
  };
  Written Progress() const;
  // Files that could not be written, in the order they failed (the video's at the end).
  std::vector<std::filesystem::path> Failures();

  static std::filesystem::path FrameFileName(std::int64_t frame_number);
  // The ffmpeg program on PATH, or empty.
  static std::filesystem::path FindFfmpeg() { return frontend::FindFfmpeg(); }

 private:
  bool SeriesWants(std::int64_t n) const;
  void AddToSeries(const platform::FrameView& frame);
  void Failed(const std::filesystem::path& path, const std::string& why);

  Options options_;
  std::unique_ptr<frontend::OrderedWorkers> series_;
  std::unique_ptr<frontend::VideoRecorder> video_;
  std::atomic<std::int64_t> series_saved_{0};
  Written video_finished_;  // the video's figures as it was finished
  std::mutex failures_mutex_;
  std::vector<std::filesystem::path> failures_;
};

}  // namespace qor
