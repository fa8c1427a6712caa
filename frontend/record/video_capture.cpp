#include "frontend/record/video_capture.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "frontend/host/host_interrupts.h"
#include "frontend/record/ffmpeg_process.h"

namespace qor::frontend {

VideoCapture::~VideoCapture() {
  Finish();
}

void VideoCapture::Toggle(std::int64_t frame_number) {
  if (video_) {
    Stop();
    return;
  }
  const std::filesystem::path ffmpeg = FindFfmpeg();
  if (ffmpeg.empty()) {
    std::cerr << "qor: ffmpeg is not on PATH; the window is not recorded\n";
    return;
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  std::filesystem::path path;
  for (int i = 0;; ++i) {
    std::string name = "qor-video-" + std::to_string(frame_number + 1);
    if (i > 0) name.append("-").append(std::to_string(i));
    path = folder / (name + ".mp4");
    if (!std::filesystem::exists(path, ec)) break;
  }
  try {
    VideoSettings settings;
    settings.sound_output = sound_;
    video_ = std::make_unique<VideoRecorder>(ffmpeg, path, settings);
  } catch (const std::runtime_error& e) {
    std::cerr << "qor: " << e.what() << "\n";
    failed_ = true;
    return;
  }
  std::cerr << "qor: recording the window to " << path.string() << " (Shift+F12 stops)\n";
}

void VideoCapture::Stop() {
  if (finishing_.joinable()) finishing_.join();
  StopSignalsHeld for_the_thread;  // Ctrl+C and the like go to the machine's thread
  finishing_ = std::thread([this, video = std::move(video_)] {
    if (video->Finish()) {
      std::cerr << "qor: video of " << video->FramesOut() << " frames saved to "
                << video->Path().string() << "\n";
    } else {
      failed_ = true;
    }
  });
}

void VideoCapture::Finish() {
  if (video_) Stop();
  if (finishing_.joinable()) finishing_.join();
}

void VideoCapture::OnFrame(const platform::FrameView& frame) {
  if (video_) video_->OnFrame(frame);
}

void VideoCapture::OnAudio(platform::Time start, platform::AudioFormat format,
                           std::span<const std::uint8_t> samples) {
  if (video_) video_->OnAudio(start, format, samples);
}

}  // namespace qor::frontend
