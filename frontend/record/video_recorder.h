// A video of the display frames with the card's sound, made by ffmpeg.
//
// Pictures: each frame scaled by area to the video's size (frontend/video_picture.h), on
// worker threads, and piped to ffmpeg in frame order as raw planes. An MP4 holds H.264 in
// 4:2:0 (what every player and every site takes) and the sound in AAC; at the default
// 1440 x 1080 each pixel of a 320 x 200 picture is 4.5 x 5.4 pixels of the video, so the
// half-size chroma changes little but its edges. A Matroska file (.mkv) holds the
// pictures losslessly in RGB (H.264 at quantizer 0) and the sound in FLAC, for archiving
// and editing. A frame the card drew as the one before it is not scaled again.
//
// Rate: the machine's 70.086 frames per second, every frame; or a lower rate, where
// each video frame shows the machine frame that a display of that rate would show at
// the video frame's start (at 60, six frames of seven and never two dropped in a row).
//
// Sound: the card's output from the first frame's start on (gaps filled with silence),
// made into 16-bit stereo at 48000 Hz as the settings' `--sound-output` says (the card's
// output stage and a band-limited resampler, by default), cut or filled to the video's
// length and joined with the pictures once they are done.
//
// Sound: also when the card played nothing in the recorded span, the video has a track
// (of silence), as the run's WAV file has.
//
// Files: every one through the host output door (platform/host_output.h). While the
// recording runs, the pictures go to one temporary beside FILE (as NUT, which keeps the
// exact frame times) and the sound to another; ffmpeg is handed the open files
// themselves, never their names, and joins them into a third, which becomes FILE only
// when the video is complete. Whatever way the video ends, the temporaries go.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "frontend/record/ffmpeg_process.h"
#include "frontend/record/ordered_workers.h"
#include "frontend/record/video_picture.h"
#include "frontend/record/video_settings.h"
#include "frontend/sound_output/sound_converter.h"
#include "platform/host_output.h"
#include "platform/sinks.h"

namespace qor::frontend {

// The machine's frame rate: the 25.175 MHz dot clock over 800 x 449 dots a frame.
inline constexpr std::int64_t kMachineFpsNum = 125875, kMachineFpsDen = 1796;

// The machine frame (counted from the video's first) that video frame k shows at `fps`
// frames per second (0: the machine's own rate).
std::int64_t MachineFrameShown(std::int64_t k, int fps);

class VideoRecorder : public platform::AudioSink {
 public:
  // Starts ffmpeg (`ffmpeg`: the program). Throws std::runtime_error when the file
  // cannot be written: a folder that does not exist or takes no files, or a name that
  // stands for something else than a file.
  VideoRecorder(std::filesystem::path ffmpeg, std::filesystem::path path, VideoSettings settings);
  ~VideoRecorder() override;
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Every display frame, in order, from the video's first on.
  void OnFrame(const platform::FrameView& frame);
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;

  // Waits for the pictures, adds the sound and gives the file its name; says on stderr
  // why when it fails. True when the video was written.
  bool Finish();

  const std::filesystem::path& Path() const { return path_; }
  bool Lossless() const { return lossless_; }
  // Video frames handed to ffmpeg so far.
  std::int64_t FramesOut() const { return frames_out_; }
  // The recording's bytes on disk: while it runs, the pictures ffmpeg has encoded and the
  // sound gathered beside the file; once finished, the video file (0 when it failed).
  std::uint64_t BytesOnDisk() const;

 private:
  struct Source;
  struct Picture;
  void Give(const platform::FrameView* frame, int copies);
  void Send(std::shared_ptr<Picture> picture, int copies);
  void Fail(const char* why);
  bool JoinSound();
  void WriteSound(std::span<const char> bytes);
  void Cleanup(bool keep_video);

  std::filesystem::path ffmpeg_, path_;
  platform::HostOutput video_, pictures_, sound_;
  VideoSettings settings_;
  bool lossless_;
  PictureFormat format_;
  std::unique_ptr<FfmpegProcess> encoder_;
  std::unique_ptr<OrderedWorkers> workers_;
  std::atomic<bool> failed_{false};
  bool finished_ = false, ok_ = false;

  // Frames, on the machine's thread.
  std::int64_t first_ = -1;      // the video's first machine frame
  std::int64_t next_out_ = 0;    // the next video frame to give
  std::int64_t frames_out_ = 0;  // given
  bool changed_ = true;          // a frame since the picture given last differs from it
  // Made pictures and frame copies, for reuse.
  std::mutex spare_mutex_;
  std::vector<std::unique_ptr<VideoPicture>> spare_makers_;
  std::vector<std::shared_ptr<Picture>> spare_pictures_;
  // The picture sent last, for frames the machine did not draw (on the finishing side).
  std::shared_ptr<Picture> last_;

  // Sound: 16-bit stereo at kSoundRate, from the first frame's start.
  static constexpr int kSoundRate = 48000;
  void ConvertSound(platform::AudioFormat format, std::span<const std::uint8_t> samples);
  void WriteConverted();
  std::unique_ptr<SoundConverter> converter_;
  platform::Time sound_start_ = 0;
  platform::Time sound_fed_ = 0;    // the card's sound given to the converter, up to here
  std::int64_t sound_samples_ = 0;  // sample frames written
  std::vector<std::int16_t> converted_;
};

}  // namespace qor::frontend
