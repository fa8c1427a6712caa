#include "frontend/frame_recorder.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "frontend/png_writer.h"
#include "platform/vga.h"

namespace qor {

namespace {
// Quotes a path for the shell.
std::string Quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
}  // namespace

FrameRecorder::FrameRecorder(Options options) : options_(std::move(options)) {
  if (options_.every < 1) options_.every = 1;
  if (!options_.dir.empty()) std::filesystem::create_directories(options_.dir);
  if (options_.video.empty()) return;
  ffmpeg_ = FindFfmpeg();
  if (ffmpeg_.empty()) {
    std::cerr << "qor: ffmpeg is not on PATH; no video is written to " << options_.video << "\n";
    return;
  }
  // 70.086 frames per second: 25.175 MHz / (800 x 449).
  pictures_ = options_.video;
  pictures_ += ".pictures.mkv";
  sound_ = options_.video;
  sound_ += ".sound.raw";
  std::ostringstream cmd;
  cmd << Quoted(ffmpeg_) << " -hide_banner -loglevel error -y -f rawvideo -pixel_format rgb24"
      << " -video_size " << kVideoWidth << "x" << kVideoHeight << " -framerate 25175000/359200"
      << " -i - -vf scale=960:720 -pix_fmt yuv420p " << Quoted(pictures_);
  std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that quits must not end the run
  video_ = popen(cmd.str().c_str(), "w");
  if (!video_) std::cerr << "qor: could not start ffmpeg; no video is written\n";
  video_row_.resize(kVideoWidth * 3);
}

FrameRecorder::~FrameRecorder() {
  Finish();
}

std::filesystem::path FrameRecorder::FindFfmpeg() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / "ffmpeg";
    std::error_code ec;
    auto status = std::filesystem::status(candidate, ec);
    if (!ec && std::filesystem::is_regular_file(status) &&
        (status.permissions() & std::filesystem::perms::others_exec) !=
            std::filesystem::perms::none)
      return candidate;
  }
  return {};
}

std::filesystem::path FrameRecorder::FrameFileName(std::int64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
  return name;
}

bool FrameRecorder::SeriesWants(std::int64_t n) const {
  return !options_.dir.empty() && n % options_.every == 0;
}

bool FrameRecorder::WantsPixels(std::int64_t n) {
  if (video_ || SeriesWants(n)) return true;
  for (const auto& shot : options_.shots)
    if (shot.first == n) return true;
  return false;
}

void FrameRecorder::OnFrame(const platform::FrameView& frame) {
  if (frame.rgb.empty()) return;
  if (SeriesWants(frame.number)) Save(options_.dir / FrameFileName(frame.number), frame);
  for (const auto& shot : options_.shots)
    if (shot.first == frame.number) Save(shot.second, frame);
  if (video_) {
    if (first_video_frame_ < 0) first_video_frame_ = frame.number;
    SendToVideo(frame);
  }
}

void FrameRecorder::OnAudio(platform::Time start, platform::AudioFormat format,
                            std::span<const std::uint8_t> samples) {
  if (!video_ || first_video_frame_ < 0 || format.rate <= 0 || samples.empty()) return;
  if (!sound_out_.is_open()) {
    sound_out_.open(sound_, std::ios::binary | std::ios::trunc);
    sound_format_ = format;
    sound_start_ = platform::Vga::FrameStart(first_video_frame_);
  }
  const int channels = sound_format_.channels;
  // Silence up to this chunk's start (the card was idle, or the sound began late).
  std::int64_t due = static_cast<std::int64_t>(static_cast<platform::Wide>(start - sound_start_) *
                                               sound_format_.rate / platform::kPicosPerSecond);
  if (due > sound_samples_) {
    std::vector<char> silence(static_cast<std::size_t>((due - sound_samples_) * channels), '\x80');
    sound_out_.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    sound_samples_ = due;
  }
  // The chunk, by nearest sample in the first format.
  std::size_t in_frames = samples.size() / static_cast<std::size_t>(format.channels);
  std::int64_t out_frames = static_cast<std::int64_t>(in_frames) * sound_format_.rate / format.rate;
  std::vector<char> out;
  out.reserve(static_cast<std::size_t>(out_frames * channels));
  for (std::int64_t i = 0; i < out_frames; ++i) {
    std::size_t src = static_cast<std::size_t>(i * format.rate / sound_format_.rate);
    for (int c = 0; c < channels; ++c) {
      int from = format.channels == 1 ? 0 : std::min(c, format.channels - 1);
      out.push_back(static_cast<char>(samples[src * static_cast<std::size_t>(format.channels) +
                                              static_cast<std::size_t>(from)]));
    }
  }
  sound_out_.write(out.data(), static_cast<std::streamsize>(out.size()));
  sound_samples_ += out_frames;
}

void FrameRecorder::Save(const std::filesystem::path& path, const platform::FrameView& frame) {
  if (!WritePng(path, frame)) {
    failures_.push_back(path);
    std::cerr << "qor: could not write " << path << "\n";
  }
}

// Every frame goes out 720 x 400; narrower frames are widened by nearest pixel.
void FrameRecorder::SendToVideo(const platform::FrameView& frame) {
  for (int y = 0; y < kVideoHeight && y < frame.height; ++y) {
    const std::uint32_t* src = frame.rgb.data() + static_cast<std::size_t>(y) * frame.width;
    for (int x = 0; x < kVideoWidth; ++x) {
      std::uint32_t c = src[x * frame.width / kVideoWidth];
      video_row_[x * 3u] = static_cast<unsigned char>(c >> 16);
      video_row_[x * 3u + 1] = static_cast<unsigned char>(c >> 8);
      video_row_[x * 3u + 2] = static_cast<unsigned char>(c);
    }
    if (std::fwrite(video_row_.data(), 1, video_row_.size(), video_) != video_row_.size()) {
      std::cerr << "qor: ffmpeg stopped taking frames; the video ends here\n";
      pclose(video_);
      video_ = nullptr;
      return;
    }
  }
}

void FrameRecorder::Finish() {
  if (!video_) return;
  int status = pclose(video_);
  video_ = nullptr;
  if (status != 0) {
    std::cerr << "qor: ffmpeg failed writing " << options_.video << "\n";
    return;
  }
  AddSound();
}

// Joins the pictures with the sound (or, without sound, just gives the file its name).
void FrameRecorder::AddSound() {
  std::error_code ec;
  bool have_sound = sound_out_.is_open() && sound_samples_ > 0;
  if (sound_out_.is_open()) sound_out_.close();
  if (!have_sound) {
    std::ostringstream cmd;
    cmd << Quoted(ffmpeg_) << " -hide_banner -loglevel error -y -i " << Quoted(pictures_)
        << " -c copy " << Quoted(options_.video);
    if (std::system(cmd.str().c_str()) != 0)
      std::cerr << "qor: ffmpeg failed writing " << options_.video << "\n";
  } else {
    std::ostringstream cmd;
    cmd << Quoted(ffmpeg_) << " -hide_banner -loglevel error -y -i " << Quoted(pictures_)
        << " -f u8 -ar " << sound_format_.rate << " -ac " << sound_format_.channels << " -i "
        << Quoted(sound_) << " -c:v copy -c:a aac -b:a 128k " << Quoted(options_.video);
    if (std::system(cmd.str().c_str()) != 0)
      std::cerr << "qor: ffmpeg failed adding the sound to " << options_.video << "\n";
  }
  std::filesystem::remove(pictures_, ec);
  std::filesystem::remove(sound_, ec);
}

}  // namespace qor
