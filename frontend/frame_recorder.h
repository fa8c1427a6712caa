// Saves display frames: every Nth frame as a PNG named by its frame number into a
// folder, single shots at given frame numbers, and a video through ffmpeg, to which the
// frames go as raw RGB on a pipe. Frame numbers count display frames from the machine's
// start, as the key script's "f" times do.
//
// For sound in the video, the recorder is also an audio sink: the card's output is kept
// (in the format of its first chunk, gaps filled with silence, aligned with the first
// video frame) and joined with the pictures by a second ffmpeg run in Finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/sinks.h"

namespace qor {

class FrameRecorder : public platform::FrameSink, public platform::AudioSink {
 public:
  struct Options {
    std::filesystem::path dir;  // empty: no series of frames
    int every = 1;
    std::vector<std::pair<std::int64_t, std::filesystem::path>> shots;
    std::filesystem::path video;  // empty: no video
  };

  // Video frames are all 720 x 400 (256-colour frames widened), shown at 4:3.
  static constexpr int kVideoWidth = 720;
  static constexpr int kVideoHeight = 400;

  // Creates the folder; starts ffmpeg when a video is asked for and ffmpeg is on PATH,
  // and otherwise says so on stderr and records no video.
  explicit FrameRecorder(Options options);
  ~FrameRecorder() override;
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  bool WantsPixels(std::int64_t frame_number) override;
  void OnFrame(const platform::FrameView& frame) override;
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;

  // Closes the video pipe, waits for ffmpeg to finish the file and adds the sound.
  void Finish();

  bool VideoRunning() const { return video_ != nullptr; }
  // Files that could not be written, in the order they failed.
  const std::vector<std::filesystem::path>& Failures() const { return failures_; }

  static std::filesystem::path FrameFileName(std::int64_t frame_number);
  // The ffmpeg program on PATH, or empty.
  static std::filesystem::path FindFfmpeg();

 private:
  bool SeriesWants(std::int64_t n) const;
  void Save(const std::filesystem::path& path, const platform::FrameView& frame);
  void SendToVideo(const platform::FrameView& frame);
  void AddSound();

  Options options_;
  std::FILE* video_ = nullptr;
  std::vector<unsigned char> video_row_;
  std::vector<std::filesystem::path> failures_;
  std::filesystem::path ffmpeg_;
  std::filesystem::path pictures_;  // the video without sound, while recording
  std::int64_t first_video_frame_ = -1;
  // Sound for the video: 8-bit samples in the first chunk's format.
  std::filesystem::path sound_;
  std::ofstream sound_out_;
  platform::AudioFormat sound_format_;
  platform::Time sound_start_ = 0;
  std::int64_t sound_samples_ = 0;  // sample frames written (stereo: pairs)
};

}  // namespace qor
