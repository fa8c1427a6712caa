// A video of what the window shows, started and stopped by a key: from the frame after the
// start on, every display frame and the card's sound go into an MP4 of the default shape
// (frontend/video_recorder.h), named qor-video-FRAME.mp4 after its first display frame, in
// the current folder, where the screenshots go. A stopped video is finished on a thread of its own,
// so the window runs on meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "frontend/record/video_recorder.h"
#include "platform/sinks.h"

namespace qor::frontend {

class VideoCapture : public platform::AudioSink {
 public:
  // `sound`: how the video's sound is made from the card's.
  explicit VideoCapture(SoundOutput sound = kDefaultSoundOutput) : sound_(sound) {}
  // Stops a video that runs and waits until every video is finished.
  ~VideoCapture() override;
  VideoCapture(const VideoCapture&) = delete;
  VideoCapture& operator=(const VideoCapture&) = delete;

  bool Recording() const { return video_ != nullptr; }
  // Starts a video with the frame after `frame_number`, or stops the one that runs; says
  // on stderr what it did.
  void Toggle(std::int64_t frame_number);
  // Stops the video that runs, if any, and waits until it is finished.
  void Finish();
  // Whether a video could not be written.
  bool Failed() const { return failed_; }

  void OnFrame(const platform::FrameView& frame);
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;

 private:
  void Stop();

  SoundOutput sound_;
  std::unique_ptr<VideoRecorder> video_;
  std::thread finishing_;
  std::atomic<bool> failed_{false};
};

}  // namespace qor::frontend
