// Frame capture on the host side: PNG files read back with libpng (palette and RGB), the
// recorder's choice of frames and their order, files that stay whole when writing fails
// or the process is killed, and the video's absence without ffmpeg.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "frontend/record/frame_recorder.h"
#include "frontend/record/png_writer.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"
#include "testkit/host_faults.h"
#include "testkit/png_file.h"

namespace qor {
namespace {

using platform::Vga;

platform::FrameView View(std::int64_t n, int w, int h, const std::vector<std::uint32_t>& px) {
  platform::FrameView v;
  v.number = n;
  v.width = w;
  v.height = h;
  v.rgb = px;
  return v;
}

TEST(FramePng, RoundTripWithScreenAspect) {
  testkit::TempDir dir;
  struct Case {
    int w, h;
    png_uint_32 ppu_x, ppu_y;  // pixel aspect ppu_y : ppu_x = width : height of a pixel
  } cases[] = {{640, 400, 6, 5}, {720, 400, 27, 20}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(c.w) * c.h);
    for (std::size_t i = 0; i < px.size(); ++i)
      px[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    auto path = dir.path() / "f.png";
    ASSERT_TRUE(WritePng(path, View(0, c.w, c.h, px)));
    const testkit::PngFile img = testkit::ReadPngFile(path);
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
    EXPECT_EQ(img.rgb, px);
    EXPECT_EQ(img.ppu_x, c.ppu_x);
    EXPECT_EQ(img.ppu_y, c.ppu_y);
  }
  std::vector<std::uint32_t> px(4);
  EXPECT_FALSE(WritePng(dir.path() / "missing" / "f.png", View(0, 2, 2, px)));
  EXPECT_FALSE(WritePng(dir.path() / "short.png", View(0, 3, 2, px)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "short.png"));
}

// Frames of up to 256 colours are stored with a palette, 4 bits a pixel up to 16 colours,
// and decode to the very pixels; more colours fall back to RGB.
TEST(FramePng, FewColoursGoInAPaletteAndDecodeToTheSamePixels) {
  testkit::TempDir dir;
  struct Case {
    int colours;
    int type, depth;
  } cases[] = {{1, PNG_COLOR_TYPE_PALETTE, 4},
               {16, PNG_COLOR_TYPE_PALETTE, 4},
               {17, PNG_COLOR_TYPE_PALETTE, 8},
               {256, PNG_COLOR_TYPE_PALETTE, 8},
               {257, PNG_COLOR_TYPE_RGB, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    std::vector<std::uint32_t> px(640 * 400);
    for (std::size_t i = 0; i < px.size(); ++i) {
      const auto k = static_cast<std::uint32_t>((i / 3 + i / 640 * 7) % c.colours);
      px[i] = (k * 2654435761u) >> 8;  // distinct colours, black among them
    }
    const auto path = dir.path() / "f.png";
    ASSERT_TRUE(WritePng(path, View(0, 640, 400, px)));
    const testkit::PngFile img = testkit::ReadPngFile(path);
    ASSERT_TRUE(img.ok);
    EXPECT_EQ(img.color_type, c.type);
    EXPECT_EQ(img.bit_depth, c.depth);
    if (c.type == PNG_COLOR_TYPE_PALETTE) {
      EXPECT_EQ(img.palette_size, c.colours);
    }
    EXPECT_EQ(img.rgb, px);
  }
}

// A PNG becomes NAME only when whole: a write that fails (the disk full) leaves what
// stood at NAME as it was, and no temporary behind.
TEST(FramePng, AFailedWriteLeavesTheFileBeforeIt) {
  testkit::TempDir dir;
  const auto path = dir.path() / "f.png";
  std::ofstream(path) << "the picture before";
  std::vector<std::uint32_t> noise(640 * 400);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  {
    testkit::FileSizeLimit full(4096);
    EXPECT_FALSE(WritePng(path, View(0, 640, 400, noise)));
  }
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the picture before");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  ASSERT_TRUE(WritePng(path, View(0, 640, 400, noise)));
  EXPECT_EQ(testkit::ReadPngFile(path).rgb, noise);
}

// A frame whose pixels tell its number; random enough that deflate takes its time.
std::vector<std::uint32_t> Numbered(std::int64_t n) {
  std::vector<std::uint32_t> px(640 * 400);
  std::uint32_t x = static_cast<std::uint32_t>(n) * 7919u + 1;
  for (std::uint32_t& p : px) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    p = x & 0xFFFFFF;
  }
  px[0] = static_cast<std::uint32_t>(n);
  return px;
}

// The series' frames are encoded side by side but appear in frame order, each one whole
// and the right frame's: at every moment the folder holds frames 0 to k.
TEST(FrameRecorder, SeriesAppearsInFrameOrderAndWhole) {
  testkit::TempDir dir;
  FrameRecorder::Options o;
  o.dir = dir.path() / "frames";
  constexpr int kFrames = 40;
  {
    FrameRecorder rec(o);
    for (std::int64_t n = 0; n < kFrames; ++n) {
      const auto px = Numbered(n);
      rec.OnFrame(View(n, 640, 400, px));
      std::set<std::int64_t> there;
      for (const auto& e : std::filesystem::directory_iterator(o.dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() == 16 && name.substr(12) == ".png")
          there.insert(std::stoll(name.substr(6, 6)));
      }
      if (!there.empty()) {
        EXPECT_EQ(*there.rbegin() + 1, static_cast<std::int64_t>(there.size())) << "after " << n;
      }
    }
    rec.Finish();
    EXPECT_TRUE(rec.Failures().empty());
  }
  int parts = 0;
  for (const auto& e : std::filesystem::directory_iterator(o.dir))
    parts += e.path().extension() == ".part";
  EXPECT_EQ(parts, 0);
  for (std::int64_t n = 0; n < kFrames; ++n)
    EXPECT_EQ(testkit::ReadPngFile(o.dir / FrameRecorder::FrameFileName(n)).rgb, Numbered(n)) << n;
}

// Killed outright while frames are being encoded (SIGKILL, which no handler sees): every
// file under a frame's name is a whole PNG, and they are the frames from 0 on.
TEST(FrameRecorder, KilledMidSeriesLeavesOnlyWholeFrames) {
  testkit::TempDir dir;
  const auto frames = dir.path() / "frames";
  std::filesystem::create_directories(frames);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FrameRecorder::Options o;
    o.dir = frames;
    FrameRecorder rec(o);
    for (std::int64_t n = 0; n < 2000; ++n) {
      const auto px = Numbered(n);
      rec.OnFrame(View(n, 640, 400, px));
    }
    _exit(0);
  }
  auto names = [&] {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(frames))
      if (e.path().extension() == ".png") out.push_back(e.path());
    return out;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (names().size() < 30 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto left = names();
  ASSERT_GE(left.size(), 30u);
  for (std::size_t n = 0; n < left.size(); ++n) {
    const auto path = frames / FrameRecorder::FrameFileName(static_cast<std::int64_t>(n));
    const testkit::PngFile img = testkit::ReadPngFile(path);
    ASSERT_TRUE(img.ok) << path;
    EXPECT_EQ(img.rgb[0], n);
  }
}

TEST(FrameRecorder, SeriesAndShots) {
  testkit::TempDir dir;
  FrameRecorder::Options o;
  o.dir = dir.path() / "frames";
  o.every = 3;
  o.shots = {{4, dir.path() / "four.png"}, {7, dir.path() / "seven.png"}};
  FrameRecorder rec(o);
  std::vector<std::uint32_t> px(8 * 4, 0x123456);
  for (std::int64_t n = 0; n < 8; ++n) {
    bool wanted = n % 3 == 0 || n == 4 || n == 7;
    EXPECT_EQ(rec.WantsPixels(n), wanted) << n;
    if (wanted) rec.OnFrame(View(n, 8, 4, px));
  }
  rec.OnFrame(View(9, 8, 4, {}));  // a frame that was not drawn: nothing to save
  rec.Finish();
  for (const char* name : {"frame_000000.png", "frame_000003.png", "frame_000006.png"})
    EXPECT_TRUE(std::filesystem::exists(o.dir / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(o.dir / "frame_000004.png"));
  EXPECT_FALSE(std::filesystem::exists(o.dir / "frame_000009.png"));
  EXPECT_EQ(testkit::ReadPngFile(dir.path() / "four.png").rgb, px);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "seven.png"));
  EXPECT_TRUE(rec.Failures().empty());
}

// A folder for the frames that the user may not create is told in the program's words
// (it used to be the library's raw "filesystem error: cannot create directories").
TEST(FrameRecorder, AFolderThatCannotBeMadeIsToldWhy) {
  testkit::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const auto ro = dir.path() / "ro";
  std::filesystem::create_directory(ro);
  std::filesystem::permissions(
      ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
              std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  const int code = testkit::AsUnprivileged([&] {
    FrameRecorder::Options o;
    o.dir = ro / "frames";
    try {
      FrameRecorder rec(o);
    } catch (const std::runtime_error& e) {
      return std::string(e.what()) ==
                     "cannot create the folder " + o.dir.string() + ": permission denied"
                 ? 0
                 : 1;
    }
    return 2;
  });
  EXPECT_EQ(code, 0);
}

TEST(FrameRecorder, NoVideoWithoutFfmpeg) {
  testkit::TempDir dir;
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dir.path().c_str(), 1);
  EXPECT_TRUE(FrameRecorder::FindFfmpeg().empty());
  FrameRecorder::Options o;
  o.video = dir.path() / "show.mp4";
  FrameRecorder rec(o);
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(rec.VideoRunning());
  EXPECT_FALSE(rec.WantsPixels(0));
  EXPECT_EQ(rec.Failures(), std::vector<std::filesystem::path>{o.video});  // exit code 3
}

std::string StreamTypes(const std::filesystem::path& file) {
  std::string cmd = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                    file.string() + "' 2>/dev/null";
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[64];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Only where ffmpeg is installed: frames of both widths, with and without the card's
// sound, become a video file; the intermediate files are gone afterwards.
TEST(FrameRecorder, VideoThroughFfmpeg) {
  if (FrameRecorder::FindFfmpeg().empty()) GTEST_SKIP() << "ffmpeg not installed";
  testkit::TempDir dir;
  std::vector<std::uint32_t> graphics(640 * 400, 0xFF0000), text(720 * 400, 0x00FF00);
  std::vector<std::uint8_t> tone(2205);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = i % 20 < 10 ? 0x40 : 0xC0;
  for (bool sound : {false, true}) {
    FrameRecorder::Options o;
    o.video = dir.path() / (sound ? "with.mp4" : "without.mp4");
    FrameRecorder rec(o);
    ASSERT_TRUE(rec.VideoRunning());
    for (std::int64_t n = 0; n < 20; ++n) {
      rec.OnFrame(n % 2 ? View(n, 720, 400, text) : View(n, 640, 400, graphics));
      if (sound) rec.OnAudio(Vga::FrameStart(n), {22050, 1}, tone);
    }
    rec.Finish();
    ASSERT_TRUE(std::filesystem::exists(o.video));
    EXPECT_GT(std::filesystem::file_size(o.video), 1000u);
    std::string types = StreamTypes(o.video);
    if (!types.empty()) {  // ffprobe is there
      // A span the card played nothing in has a silent track, as its WAV file has.
      EXPECT_EQ(types, "video\naudio\n");
    }
  }
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace qor
