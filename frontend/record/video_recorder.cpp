#include "frontend/record/video_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "frontend/sound_output/host_converter.h"
#include "platform/vga.h"

namespace qor::frontend {

namespace {

// H.264 at 1440 x 1080: the preset, without B-frames, and the encoder's threads chosen
// by measurement (README, "Recording") to encode at more than twice the machine's speed
// in less than 200 MB for qor and ffmpeg together. Every thread and every B-frame holds
// pictures in flight: the "veryfast" preset took 280 MB with 4 threads, and was slower.
// The colours are tagged as they are made (video_picture.h).
constexpr const char* kH264 =
    "-c:v libx264 -preset superfast -bf 0 -crf 18 -threads 4 -colorspace bt709 "
    "-color_primaries bt709 -color_trc bt709 -color_range tv -chroma_sample_location center";
// Lossless: H.264 of RGB at quantizer 0, which keeps every value, at the quickest preset.
// FFV1 made files a third smaller, but at the machine's speed only and in 350 MB.
constexpr const char* kLossless =
    "-c:v libx264rgb -qp 0 -preset ultrafast -threads 4 -color_primaries bt709 "
    "-color_trc iec61966-2-1";
// Threads that scale the frames.
constexpr int kScalers = 2;

// The words of an ffmpeg command line; none of ours holds a space.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

void Append(std::vector<std::string>& args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
}

// One of the spares kept for reuse, or none.
template <typename T>
T TakeSpare(std::mutex& mutex, std::vector<T>& spares) {
  std::lock_guard<std::mutex> lock(mutex);
  if (spares.empty()) return T{};
  T spare = std::move(spares.back());
  spares.pop_back();
  return spare;
}

bool IsLossless(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mkv";
}

std::string Rate(int fps) {
  if (fps > 0) return std::to_string(fps);
  return std::to_string(kMachineFpsNum) + "/" + std::to_string(kMachineFpsDen);
}

}  // namespace

std::int64_t MachineFrameShown(std::int64_t k, int fps) {
  if (fps <= 0) return k;
  return k * kMachineFpsNum / (kMachineFpsDen * fps);
}

struct VideoRecorder::Source {
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint8_t> repeats;
  int width = 0, height = 0;
};

struct VideoRecorder::Picture {
  std::vector<std::uint8_t> bytes;
};

VideoRecorder::VideoRecorder(std::filesystem::path ffmpeg, std::filesystem::path path,
                             VideoSettings settings)
    : ffmpeg_(std::move(ffmpeg)),
      path_(std::move(path)),
      settings_(settings),
      lossless_(IsLossless(path_)),
      format_(lossless_ ? PictureFormat::kBgr0 : PictureFormat::kYuv420) {
  // Three files of the door beside the target: the video itself, and the pictures and
  // the sound while the recording runs, which are never put under a name.
  video_ = platform::HostOutput::Create(path_);
  pictures_ = platform::HostOutput::Create(path_);
  sound_ = platform::HostOutput::Create(path_);
  for (const platform::HostOutput* out : {&video_, &pictures_, &sound_})
    if (!out->ok()) throw std::runtime_error(out->error());

  std::vector<std::string> args = Words("-hide_banner -loglevel error -nostdin -y -f rawvideo");
  Append(args, {"-pixel_format", FfmpegPixelFormat(format_), "-video_size",
                std::to_string(settings_.width) + "x" + std::to_string(settings_.height),
                "-framerate", Rate(settings_.fps), "-i", "pipe:0"});
  Append(args, Words(lossless_ ? kLossless : kH264));
  Append(args, {"-f", "nut", FfmpegHandedFile(0)});
  std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that quits must not end the run
  encoder_ = std::make_unique<FfmpegProcess>(ffmpeg_, args, true, std::vector{pictures_.fd()});
  if (!encoder_->Started()) {
    Cleanup(false);
    throw std::runtime_error("could not start " + ffmpeg_.string());
  }
  workers_ = std::make_unique<OrderedWorkers>(kScalers, kScalers + 2);
}

VideoRecorder::~VideoRecorder() {
  Finish();
}

void VideoRecorder::OnFrame(const platform::FrameView& frame) {
  if (failed_ || finished_) return;
  if (first_ < 0) {
    if (frame.rgb.empty()) return;
    first_ = frame.number;
    sound_start_ = sound_fed_ = platform::Vga::FrameStart(first_);
  }
  const std::int64_t n = frame.number - first_;
  // Whether the picture given last still shows this frame: every frame since was drawn
  // as the one before it.
  const bool same = !frame.rgb.empty() &&
                    frame.unchanged.size() == static_cast<std::size_t>(frame.height) &&
                    std::all_of(frame.unchanged.begin(), frame.unchanged.end(),
                                [](std::uint8_t u) { return u != 0; });
  if (!same) changed_ = true;
  // Video frames that show machine frames that never came: the last picture again.
  int missed = 0;
  while (MachineFrameShown(next_out_, settings_.fps) < n) ++missed, ++next_out_;
  if (missed > 0) Give(nullptr, missed);
  int copies = 0;
  while (MachineFrameShown(next_out_, settings_.fps) == n) ++copies, ++next_out_;
  if (copies == 0) return;
  const bool new_picture = changed_ && !frame.rgb.empty();
  Give(new_picture ? &frame : nullptr, copies);
  if (new_picture) changed_ = false;
}

// Hands a frame (none: the last picture again) to the workers, to be sent `copies` times.
void VideoRecorder::Give(const platform::FrameView* frame, int copies) {
  frames_out_ += copies;
  if (!frame) {
    workers_->Submit(nullptr, [this, copies] { Send(nullptr, copies); });
    return;
  }
  std::shared_ptr<Source> source = std::make_shared<Source>();
  source->rgb.assign(frame->rgb.begin(), frame->rgb.end());
  source->repeats.assign(frame->repeats.begin(), frame->repeats.end());
  source->width = frame->width;
  source->height = frame->height;
  std::shared_ptr<Picture> picture = TakeSpare(spare_mutex_, spare_pictures_);
  if (!picture) picture = std::make_shared<Picture>();
  workers_->Submit(
      [this, source, picture] {
        std::unique_ptr<VideoPicture> maker = TakeSpare(spare_mutex_, spare_makers_);
        if (!maker)
          maker = std::make_unique<VideoPicture>(settings_.width, settings_.height, format_);
        picture->bytes.resize(maker->Bytes());
        platform::FrameView view;
        view.width = source->width;
        view.height = source->height;
        view.rgb = source->rgb;
        view.repeats = source->repeats;
        maker->Make(view, picture->bytes.data());
        std::lock_guard<std::mutex> lock(spare_mutex_);
        spare_makers_.push_back(std::move(maker));
      },
      [this, picture, copies] { Send(picture, copies); });
}

// On the finishing side, in frame order.
void VideoRecorder::Send(std::shared_ptr<Picture> picture, int copies) {
  if (!picture) picture = last_;
  if (!picture || failed_) return;
  for (int i = 0; i < copies; ++i) {
    if (!encoder_->Write(picture->bytes.data(), picture->bytes.size())) {
      Fail("ffmpeg stopped taking frames");
      return;
    }
  }
  if (picture == last_) return;
  if (last_) {
    std::lock_guard<std::mutex> lock(spare_mutex_);
    spare_pictures_.push_back(std::move(last_));
  }
  last_ = std::move(picture);
}

void VideoRecorder::Fail(const char* why) {
  if (failed_.exchange(true)) return;
  std::cerr << "qor: " << why << "; no video is written to " << path_.string() << "\n";
}

void VideoRecorder::OnAudio(platform::Time start, platform::AudioFormat format,
                            std::span<const std::uint8_t> samples) {
  if (first_ < 0 || finished_ || format.rate <= 0 || samples.empty()) return;
  if (!converter_) converter_ = MakeHostConverter(settings_.sound_output, kSoundRate);
  const platform::Time frame_time = format.FramePeriod();
  const auto channels = static_cast<std::size_t>(format.channels);
  const std::size_t frames = samples.size() / channels;
  const platform::Time end = start + static_cast<platform::Time>(frames) * frame_time;
  if (end <= sound_fed_) return;
  // Silence up to this chunk's start (the card was idle, or the sound began late); of a
  // chunk that began before the video, the part from the video's start.
  if (start > sound_fed_) {
    const auto gap = static_cast<std::size_t>((start - sound_fed_) / frame_time);
    ConvertSound(format, std::vector<std::uint8_t>(gap * channels, 0x80));
  }
  const auto skip =
      start < sound_fed_ ? static_cast<std::size_t>((sound_fed_ - start) / frame_time) : 0;
  ConvertSound(format, samples.subspan(std::min(skip, frames) * channels));
  sound_fed_ = end;
}

void VideoRecorder::ConvertSound(platform::AudioFormat format,
                                 std::span<const std::uint8_t> samples) {
  converted_.clear();
  converter_->Convert(format, samples, converted_);
  WriteConverted();
}

// 16-bit little-endian, as the host has them.
void VideoRecorder::WriteConverted() {
  WriteSound(std::span(reinterpret_cast<const char*>(converted_.data()),
                       converted_.size() * sizeof(std::int16_t)));
  sound_samples_ += static_cast<std::int64_t>(converted_.size() / 2);
}

void VideoRecorder::WriteSound(std::span<const char> bytes) {
  sound_.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool VideoRecorder::Finish() {
  if (finished_) return ok_;
  finished_ = true;
  workers_.reset();  // every frame sent
  const bool pictures = encoder_ && encoder_->Wait() && !failed_;
  encoder_.reset();
  if (!pictures) {
    Fail("ffmpeg could not encode the pictures");
    Cleanup(false);
    return false;
  }
  ok_ = JoinSound();
  Cleanup(ok_);
  if (!ok_) std::cerr << "qor: ffmpeg could not write " << path_.string() << "\n";
  return ok_;
}

std::uint64_t VideoRecorder::BytesOnDisk() const {
  std::error_code ec;
  if (finished_) {
    const std::uintmax_t video = ok_ ? std::filesystem::file_size(path_, ec) : 0;
    return ec ? 0 : video;
  }
  // The pictures so far, in their temporary, and the sound gathered.
  struct stat st {};
  const std::uint64_t pictures = pictures_.fd() >= 0 && fstat(pictures_.fd(), &st) == 0
                                     ? static_cast<std::uint64_t>(st.st_size)
                                     : 0;
  const auto sound = static_cast<std::uint64_t>(sound_samples_) * 4;  // 16-bit stereo
  return pictures + sound;
}

// Cuts or fills the sound to the video's length and joins it with the pictures. A span
// in which the card played nothing gets a silent track all the same.
bool VideoRecorder::JoinSound() {
  // The video's length in sample frames: frames_out_ / fps seconds, to the nearest.
  const std::int64_t fps_num = settings_.fps > 0 ? settings_.fps : kMachineFpsNum;
  const std::int64_t fps_den = settings_.fps > 0 ? 1 : kMachineFpsDen;
  const std::int64_t length = (frames_out_ * kSoundRate * fps_den * 2 + fps_num) / (2 * fps_num);
  // What the converter holds back, then silence to the length.
  if (converter_ && sound_samples_ < length) {
    converted_.clear();
    converter_->Finish(converted_);
    WriteConverted();
  }
  if (sound_samples_ < length)
    WriteSound(std::vector<char>(static_cast<std::size_t>(length - sound_samples_) * 4, 0));
  if (!sound_.ok() || ftruncate(sound_.fd(), static_cast<off_t>(length) * 4) != 0) return false;
  std::vector<std::string> args = Words("-hide_banner -loglevel error -nostdin -y -i");
  args.push_back(FfmpegHandedFile(0));
  Append(args,
         {"-f", "s16le", "-ar", std::to_string(kSoundRate), "-ac", "2", "-i", FfmpegHandedFile(1)});
  Append(args, Words("-map 0:v -map 1:a"));
  Append(args, Words(lossless_ ? "-c:a flac" : "-c:a aac -b:a 128k"));
  Append(args,
         Words(lossless_ ? "-c:v copy -f matroska" : "-c:v copy -movflags +faststart -f mp4"));
  args.push_back(FfmpegHandedFile(2));
  return RunFfmpeg(ffmpeg_, args, {pictures_.fd(), sound_.fd(), video_.fd()}) && video_.Commit() &&
         video_.Close();
}

void VideoRecorder::Cleanup(bool keep_video) {
  pictures_.Discard();
  sound_.Discard();
  if (!keep_video) video_.Discard();
}

}  // namespace qor::frontend
