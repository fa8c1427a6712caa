// Recordings of the machine's own frames, read back: PNG files with palettes, and videos
// through ffmpeg (where it is installed) decoded again: colours and edges against the
// machine's frame, the frames a 60 Hz video keeps, the sound's length against the
// pictures', and the lossless file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/cli.h"
#include "frontend/headless.h"
#include "frontend/record/png_writer.h"
#include "frontend/record/video_recorder.h"
#include "frontend/sound_output/host_converter.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"
#include "testkit/png_file.h"

namespace qor::frontend {
namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<std::uint32_t>;

std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The video's pictures as ffmpeg decodes them, in 8-bit RGB (from Y'CbCr as BT.709 in
// the studio range, as tagged), each frame width x height pixels of 0x00RRGGBB.
std::vector<Pixels> DecodeRgb(const fs::path& video, int width, int height) {
  std::string command = "ffmpeg -v error -nostdin -i 'file:";
  command += video.string();
  command += "' -f rawvideo -pix_fmt rgb24 -sws_flags bilinear+accurate_rnd ";
  if (video.extension() != ".mkv") command += "-vf scale=in_color_matrix=bt709:in_range=tv ";
  const std::string raw = Shell(command + "pipe:1");
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 3;
  std::vector<Pixels> frames;
  for (std::size_t at = 0; at + frame_bytes <= raw.size(); at += frame_bytes) {
    Pixels px(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < px.size(); ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + at + 3 * i);
      px[i] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    frames.push_back(std::move(px));
  }
  return frames;
}

// ffprobe's duration of each stream, "video" and "audio".
std::map<std::string, double> StreamDurations(const fs::path& video) {
  std::istringstream lines(
      Shell("ffprobe -v error -show_entries stream=codec_type,duration "
            "-of csv=p=0 'file:" +
            video.string() + "'"));
  std::map<std::string, double> out;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos)
      out[line.substr(0, comma)] = std::atof(line.substr(comma + 1).c_str());
  }
  return out;
}

platform::FrameView View(std::int64_t n, int w, int h, const Pixels& px) {
  platform::FrameView v;
  v.number = n;
  v.time = platform::Vga::FrameStart(n + 1);
  v.width = w;
  v.height = h;
  v.rgb = px;
  return v;
}

// Chosen frames of a headless run of the intro: the setup's text screen and the title.
std::map<std::int64_t, std::pair<int, Pixels>> MachineFrames(std::vector<std::int64_t> numbers) {
  class Keep : public platform::FrameSink {
   public:
    explicit Keep(std::vector<std::int64_t> n) : numbers_(std::move(n)) {}
    bool WantsPixels(std::int64_t n) override {
      return std::find(numbers_.begin(), numbers_.end(), n) != numbers_.end();
    }
    void OnFrame(const platform::FrameView& f) override {
      if (!f.rgb.empty()) kept[f.number] = {f.width, Pixels(f.rgb.begin(), f.rgb.end())};
    }
    std::map<std::int64_t, std::pair<int, Pixels>> kept;

   private:
    std::vector<std::int64_t> numbers_;
  };
  std::map<std::int64_t, std::pair<int, Pixels>> none;
  const char* bin = std::getenv("QOR_BINARY_DIR");
  const fs::path exe = bin ? fs::path(bin) / "frontend" / "!QOR.EXE" : fs::path();
  if (exe.empty() || !fs::exists(exe)) return none;
  testkit::TempDir dir;
  fs::copy_file(exe, dir.path() / "!QOR.EXE");
  const std::int64_t last = *std::max_element(numbers.begin(), numbers.end());
  ParsedOptions p =
      ParseCommandLine({"--headless", "--dir", dir.path().string(), "--keys", "1:Enter",
                        "--seconds", std::to_string(static_cast<double>(last + 2) / 70.0)});
  Keep keep(numbers);
  std::ostringstream screen;
  RunIntro(p.options, screen, false, {&keep, nullptr, {}});
  return keep.kept;
}

int Channel(std::uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

// What a display of that rate shows, counted over an hour: at 60 Hz each video frame is
// the machine frame after the one before or the one after that, and the hour ends on
// the machine's frame of that instant.
TEST(VideoRate, SixtyAMinuteShowsWhatA60HzDisplayShows) {
  for (std::int64_t k = 0; k < 10; ++k) EXPECT_EQ(MachineFrameShown(k, 0), k);
  int dropped = 0;
  for (std::int64_t k = 1; k <= 60 * 3600; ++k) {
    const std::int64_t step = MachineFrameShown(k, 60) - MachineFrameShown(k - 1, 60);
    ASSERT_TRUE(step == 1 || step == 2) << k;
    dropped += step == 2;
  }
  EXPECT_EQ(MachineFrameShown(60 * 3600, 60), 252310);  // 3600 s of 70.08630 frames
  EXPECT_EQ(dropped, 252310 - 60 * 3600);
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ffmpeg_ = FindFfmpeg();
    if (ffmpeg_.empty()) GTEST_SKIP() << "ffmpeg not installed";
  }
  fs::path ffmpeg_;
  testkit::TempDir dir_;
};

// The frames the intro shows (the setup's text screen, 16 colours; the title, 256) are
// written with a palette and decode to the very pixels.
TEST(MachineFramePng, PaletteFramesDecodeToTheFramesPixels) {
  const auto frames = MachineFrames({100, 700});
  if (frames.size() != 2) GTEST_SKIP() << "no built !QOR.EXE (QOR_BINARY_DIR unset)";
  testkit::TempDir dir;
  for (const auto& [number, frame] : frames) {
    SCOPED_TRACE(number);
    const fs::path file = dir.path() / "frame.png";
    ASSERT_TRUE(WritePng(file, View(number, frame.first, 400, frame.second)));
    const testkit::PngFile png = testkit::ReadPngFile(file);
    EXPECT_EQ(png.color_type, 3);  // a palette
    EXPECT_EQ(png.bit_depth, frame.first == 720 ? 4 : 8);
    EXPECT_EQ(png.rgb, frame.second);
  }
}

// A frame of the video against the picture it stands for: the machine's frame scaled by
// area to the video's size, in RGB. H.264 at the chosen quality, in 4:2:0, within these
// steps of 255 per channel: on average, and for 99 of 100 pixels.
TEST_F(VideoTest, FramesShowTheMachinesColoursAndEdges) {
  const auto frames = MachineFrames({100, 700});
  if (frames.size() != 2) GTEST_SKIP() << "no built !QOR.EXE (QOR_BINARY_DIR unset)";
  struct Limit {
    double mean;
    int p99;
  };
  for (const auto& [number, frame] : frames) {
    SCOPED_TRACE(number);
    const int w = frame.first, h = 400;
    const Limit limit = w == 720 ? Limit{5.0, 56} : Limit{2.0, 20};
    fs::path file = dir_.path();
    file /= "f" + std::to_string(number) + ".mp4";
    VideoSettings settings;
    VideoRecorder video(ffmpeg_, file, settings);
    for (std::int64_t n = 0; n < 3; ++n) video.OnFrame(View(n, w, h, frame.second));
    ASSERT_TRUE(video.Finish());
    const auto decoded = DecodeRgb(file, settings.width, settings.height);
    ASSERT_EQ(decoded.size(), 3u);
    const Pixels& out = decoded[1];
    VideoPicture exact(settings.width, settings.height, PictureFormat::kBgr0);
    std::vector<std::uint8_t> want(exact.Bytes());
    exact.Make(View(0, w, h, frame.second), want.data());
    std::vector<int> worst(out.size());
    double sum = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (int k = 0; k < 3; ++k) {  // bgr0: blue first
        const int error =
            std::abs(Channel(out[i], 8 * k) - want[4 * i + static_cast<std::size_t>(k)]);
        sum += error;
        worst[i] = std::max(worst[i], error);
      }
    }
    std::nth_element(worst.begin(),
                     worst.begin() + static_cast<std::ptrdiff_t>(out.size() * 99 / 100),
                     worst.end());
    EXPECT_LE(sum / (3.0 * static_cast<double>(out.size())), limit.mean);
    EXPECT_LE(worst[out.size() * 99 / 100], limit.p99);
  }
}

// Each machine frame shows its number in eight black or white bars; the video decoded
// tells which frame each of its frames shows. At 60 per second a display drops one frame in about
// seven, never two in a row; at the machine's rate every frame is there once. The sound, begun late
// and running on past the last frame, is cut to the pictures' length.
TEST_F(VideoTest, RateKeepsTheRightFramesAndTheSoundTheVideosLength) {
  constexpr int kFrames = 140;
  for (int fps : {0, 60}) {
    SCOPED_TRACE(fps);
    const fs::path file = dir_.path() / ("rate" + std::to_string(fps) + ".mp4");
    VideoSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.fps = fps;
    VideoRecorder video(ffmpeg_, file, settings);
    std::vector<std::uint8_t> tone(400);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = i % 40 < 20 ? 0x60 : 0xA0;
    for (std::int64_t n = 0; n < kFrames; ++n) {
      Pixels bars(32 * 20);
      for (std::size_t i = 0; i < bars.size(); ++i)
        bars[i] = (n >> (i % 32 / 4)) & 1 ? 0xFFFFFF : 0;
      video.OnFrame(View(100 + n, 32, 20, bars));
      // 22050 Hz: 315 samples a frame; 400 each frame from the tenth on runs ahead.
      if (n >= 10) video.OnAudio(platform::Vga::FrameStart(100 + n), {22050, 1}, tone);
    }
    ASSERT_TRUE(video.Finish());
    const auto decoded = DecodeRgb(file, settings.width, settings.height);
    std::vector<std::int64_t> shown;
    for (const Pixels& f : decoded) {
      std::int64_t n = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (Channel(f[24 * 64 + 8 * bit + 4], 8) > 128) n |= 1 << bit;
      shown.push_back(n);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    int dropped = 0, last_drop = -10;
    for (std::size_t k = 1; k < shown.size(); ++k) {
      const std::int64_t step = shown[k] - shown[k - 1];
      if (fps == 0) {
        EXPECT_EQ(step, 1) << k;
      } else {
        EXPECT_TRUE(step == 1 || step == 2) << k << ": " << step;
        if (step == 2) {
          EXPECT_GE(shown[k] - last_drop, 6) << k;  // six kept between drops, at least
          last_drop = static_cast<int>(shown[k]);
          ++dropped;
        }
      }
    }
    const std::size_t expect =
        fps == 0 ? kFrames : static_cast<std::size_t>(std::ceil(kFrames * 60 / 70.0864));
    EXPECT_EQ(shown.size(), expect);
    if (fps == 60) {
      EXPECT_EQ(dropped, kFrames - static_cast<int>(shown.size()));
    }
    const auto length = StreamDurations(file);
    ASSERT_EQ(length.count("video"), 1u);
    ASSERT_EQ(length.count("audio"), 1u);
    EXPECT_NEAR(length.at("audio"), length.at("video"), 0.001);
  }
}

// The Matroska file holds the picture without loss (RGB, the machine's frame scaled by
// area, every value as it was) and the sound in FLAC, sample for sample: the card's
// bytes through the output stage and the resampler to 48000 Hz.
TEST_F(VideoTest, LosslessVideoHoldsTheExactPictureAndSound) {
  const auto frames = MachineFrames({700});
  if (frames.size() != 1) GTEST_SKIP() << "no built !QOR.EXE (QOR_BINARY_DIR unset)";
  const Pixels& frame = frames.begin()->second.second;
  const fs::path file = dir_.path() / "show.mkv";
  VideoSettings settings;
  VideoRecorder video(ffmpeg_, file, settings);
  EXPECT_TRUE(video.Lossless());
  std::vector<std::uint8_t> fed;
  for (std::int64_t n = 0; n < 3; ++n) {
    video.OnFrame(View(n, 640, 400, frame));
    std::vector<std::uint8_t> chunk(315);
    for (std::size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<std::uint8_t>(fed.size() + i);
    video.OnAudio(platform::Vga::FrameStart(n), {22050, 1}, chunk);
    fed.insert(fed.end(), chunk.begin(), chunk.end());
  }
  ASSERT_TRUE(video.Finish());
  const auto decoded = DecodeRgb(file, settings.width, settings.height);
  ASSERT_EQ(decoded.size(), 3u);
  VideoPicture exact(settings.width, settings.height, PictureFormat::kBgr0);
  std::vector<std::uint8_t> want(exact.Bytes());
  exact.Make(View(0, 640, 400, frame), want.data());
  Pixels expected(decoded[0].size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] =
        std::uint32_t{want[4 * i + 2]} << 16 | std::uint32_t{want[4 * i + 1]} << 8 | want[4 * i];
  EXPECT_EQ(decoded[2], expected);
  std::string command = "ffmpeg -v error -nostdin -i 'file:";
  command += file.string();
  command += "' -map 0:a -f s16le pipe:1";
  const std::string sound = Shell(command);
  std::vector<std::int16_t> made;
  const auto converter = MakeHostConverter(settings.sound_output, 48000);
  converter->Convert({22050, 1}, fed, made);
  converter->Finish(made);
  // Three frames of 14.268 ms at 48000 Hz: 2055 stereo samples, the sound cut to them.
  ASSERT_GE(made.size(), 2 * 2055u);
  made.resize(2 * 2055);
  std::vector<std::int16_t> got(sound.size() / 2);
  std::memcpy(got.data(), sound.data(), got.size() * 2);
  EXPECT_EQ(got, made);
}

}  // namespace
}  // namespace qor::frontend
