// Frame capture on the host side: PNG files read back with libpng, the recorder's
// choice of frames, and the video's absence without ffmpeg.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>

#include "frontend/frame_recorder.h"
#include "frontend/png_writer.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"

namespace qor {
namespace {

using platform::Vga;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  png_uint_32 ppu_x = 0, ppu_y = 0;
};

Image ReadPng(const std::filesystem::path& path) {
  Image img;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);  // palette images to RGB
    png_read_update_info(png, info);
    img.width = static_cast<int>(png_get_image_width(png, info));
    img.height = static_cast<int>(png_get_image_height(png, info));
    int unit = 0;
    png_get_pHYs(png, info, &img.ppu_x, &img.ppu_y, &unit);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int y = 0; y < img.height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int x = 0; x < img.width; ++x)
        img.rgb.push_back((std::uint32_t{row[x * 3u]} << 16) |
                          (std::uint32_t{row[x * 3u + 1]} << 8) | row[x * 3u + 2]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}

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
    Image img = ReadPng(path);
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
  EXPECT_EQ(ReadPng(dir.path() / "four.png").rgb, px);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "seven.png"));
  EXPECT_TRUE(rec.Failures().empty());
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
      EXPECT_EQ(types, sound ? "video\naudio\n" : "video\n");
    }
  }
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace qor
