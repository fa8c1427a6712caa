#include "frontend/record/frame_recorder.h"

#include <iostream>
#include <stdexcept>

#include "frontend/record/png_writer.h"
#include "platform/host_output.h"

namespace qor {

namespace {
// PNG encoders: deflate is the work, and a few threads keep far ahead of the machine.
constexpr int kPngThreads = 4;
}  // namespace

FrameRecorder::FrameRecorder(Options options) : options_(std::move(options)) {
  if (options_.every < 1) options_.every = 1;
  if (!options_.dir.empty()) {
    if (std::string why = platform::MakeHostFolders(options_.dir); !why.empty())
      throw std::runtime_error(why);
    const int threads = frontend::OrderedWorkers::ThreadsFor(kPngThreads);
    series_ = std::make_unique<frontend::OrderedWorkers>(threads, 2 * threads);
  }
  if (options_.video.empty()) return;
  const std::filesystem::path ffmpeg = frontend::FindFfmpeg();
  if (ffmpeg.empty()) {
    std::cerr << "qor: ffmpeg is not on PATH; no video is written to " << options_.video.string()
              << "\n";
    failures_.push_back(options_.video);
    return;
  }
  video_ =
      std::make_unique<frontend::VideoRecorder>(ffmpeg, options_.video, options_.video_settings);
}

FrameRecorder::~FrameRecorder() {
  Finish();
}

std::filesystem::path FrameRecorder::FrameFileName(std::int64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
  return name;
}

bool FrameRecorder::SeriesWants(std::int64_t n) const {
  return series_ && n % options_.every == 0;
}

bool FrameRecorder::WantsPixels(std::int64_t n) {
  if (video_ || SeriesWants(n)) return true;
  for (const auto& shot : options_.shots)
    if (shot.first == n) return true;
  return false;
}

void FrameRecorder::OnFrame(const platform::FrameView& frame) {
  if (video_) video_->OnFrame(frame);
  if (frame.rgb.empty()) return;
  if (SeriesWants(frame.number)) AddToSeries(frame);
  for (const auto& shot : options_.shots)
    if (std::string why; shot.first == frame.number && !WritePng(shot.second, frame, &why))
      Failed(shot.second, why);
}

void FrameRecorder::OnAudio(platform::Time start, platform::AudioFormat format,
                            std::span<const std::uint8_t> samples) {
  if (video_) video_->OnAudio(start, format, samples);
}

// Encoded on a worker into a temporary beside NAME; put under NAME in frame order.
void FrameRecorder::AddToSeries(const platform::FrameView& frame) {
  struct Job {
    std::vector<std::uint32_t> rgb;
    platform::FrameView view;
    platform::HostOutput out;
  };
  auto job = std::make_shared<Job>();
  job->rgb.assign(frame.rgb.begin(), frame.rgb.end());
  job->view = frame;
  job->view.rgb = job->rgb;
  job->view.repeats = {};
  job->view.unchanged = {};
  job->out = platform::HostOutput::Create(options_.dir / FrameFileName(frame.number));
  series_->Submit([job] { EncodePng(job->out, job->view); },
                  [this, job] {
                    if (job->out.Commit() && job->out.Close()) {
                      ++series_saved_;
                    } else {
                      Failed(job->out.target(), job->out.error());
                    }
                  });
}

void FrameRecorder::Failed(const std::filesystem::path& path, const std::string& why) {
  std::cerr << "qor: " << why << "\n";
  std::lock_guard<std::mutex> lock(failures_mutex_);
  failures_.push_back(path);
}

void FrameRecorder::Finish() {
  series_.reset();
  if (video_ && !video_->Finish()) {
    std::lock_guard<std::mutex> lock(failures_mutex_);
    failures_.push_back(video_->Path());
  }
  if (video_) {
    video_finished_.video_frames = video_->FramesOut();
    video_finished_.video_bytes = video_->BytesOnDisk();
  }
  video_.reset();
}

FrameRecorder::Written FrameRecorder::Progress() const {
  Written w = video_ ? Written{0, video_->FramesOut(), video_->BytesOnDisk()} : video_finished_;
  w.series_frames = series_saved_;
  return w;
}

std::vector<std::filesystem::path> FrameRecorder::Failures() {
  std::lock_guard<std::mutex> lock(failures_mutex_);
  return failures_;
}

}  // namespace qor
