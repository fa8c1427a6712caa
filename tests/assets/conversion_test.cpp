// The pictures' conversions and the build's checks on small bad sources.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>

#include "testkit/fixtures.h"
#include "tools/assets/asset_error.h"
#include "tools/assets/frame_delta.h"
#include "tools/assets/palette_file.h"
#include "tools/assets/planar.h"
#include "tools/assets/png_io.h"
#include "tools/assets/resources.h"

namespace qor::assets {
namespace {

// Runs `fn`, which must throw an AssetError naming `file` with `fault` in its text.
template <typename Fn>
void ExpectFault(Fn fn, const std::filesystem::path& file, const std::string& fault) {
  try {
    fn();
    ADD_FAILURE() << "accepted, expected: " << fault;
  } catch (const AssetError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_NE(e.fault().find(fault), std::string::npos) << e.what();
  }
}

TEST(Planar, PlaneOfEachColumnAndRoundTrip) {
  const struct {
    int x, y, offset;
  } cases[] = {{0, 0, 0}, {5, 0, 16001}, {4, 1, 81}, {3, 0, 48000}, {319, 199, 63999}};
  std::vector<std::uint8_t> chunky(kScreenBytes);
  for (std::size_t i = 0; i < chunky.size(); ++i)
    chunky[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  const auto planar = ToPlanar(chunky);
  for (const auto& c : cases) {
    EXPECT_EQ(PlanarOffset(c.x, c.y), c.offset) << c.x << "," << c.y;
    EXPECT_EQ(planar[c.offset], chunky[c.y * 320 + c.x]) << c.x << "," << c.y;
  }
  EXPECT_EQ(FromPlanar(planar), chunky);
}

IndexedImage Picture(std::uint8_t fill) {
  IndexedImage im(320, 200);
  std::fill(im.pixels.begin(), im.pixels.end(), fill);
  im.palette.assign(256, {});
  for (int i = 0; i < 256; ++i) im.palette[i] = ToRgb8({static_cast<std::uint8_t>(i % 64), 1, 2});
  return im;
}

TEST(Picture, PlanarOutputAndPaletteFromThePng) {
  IndexedImage im = Picture(0);
  im.At(5, 0) = 100;
  im.At(319, 199) = 237;
  Palette palette;
  const auto bytes = ConvertPicture(im, "pic.png", &palette);
  ASSERT_EQ(bytes.size(), 64000u);
  EXPECT_EQ(bytes[16001], 100);
  EXPECT_EQ(bytes[63999], 237);
  ASSERT_EQ(palette.size(), 174u);
  EXPECT_EQ(palette.front(), (Dac{64 % 64, 1, 2}));
  EXPECT_EQ(palette.back(), (Dac{237 % 64, 1, 2}));
}

TEST(Picture, RefusesColoursOutsideItsRangeAndShortPalettes) {
  for (int bad : {1, 63, 238, 255}) {
    IndexedImage im = Picture(64);
    im.At(7, 9) = static_cast<std::uint8_t>(bad);
    Palette p;
    ExpectFault([&] { ConvertPicture(im, "pic.png", &p); }, "pic.png",
                "colour " + std::to_string(bad) + " at pixel (7, 9)");
  }
  IndexedImage im = Picture(64);
  im.palette.resize(200);
  Palette p;
  ExpectFault([&] { ConvertPicture(im, "pic.png", &p); }, "pic.png", "at least 238 entries");
  ExpectFault([&] { ConvertPicture(IndexedImage(320, 199), "pic.png", &p); }, "pic.png",
              "320 x 200");
}

TEST(Title, KeepsRowsAsTheyStandAndChecksColours) {
  IndexedImage im(320, 121);
  im.At(10, 120) = 89;
  const auto bytes = ConvertTitle(im, "t.png");
  EXPECT_EQ(bytes.size(), 38720u);
  EXPECT_EQ(bytes[120 * 320 + 10], 89);
  im.At(0, 0) = 90;
  ExpectFault([&] { ConvertTitle(im, "t.png"); }, "t.png", "colour 90 at pixel (0, 0)");
  ExpectFault([&] { ConvertTitle(IndexedImage(321, 10), "t.png"); }, "t.png", "320 pixels wide");
  ExpectFault([&] { ConvertTitle(IndexedImage(320, 201), "t.png"); }, "t.png", "1 to 200 rows");
}

TEST(Frames, LoopMustCloseAndFitTheBlock) {
  std::vector<std::uint8_t> a(kScreenBytes, 0), b(kScreenBytes, 0);
  b[500] = 7;
  const auto pieces = ConvertFrames({a, b, a}, "rot");
  ASSERT_EQ(pieces.size(), 6u);
  ExpectFault([&] { ConvertFrames({b}, "rot"); }, "rot", "at least two frames");
  ExpectFault([&] { ConvertFrames({a, b}, "rot"); }, "rot", "last frame must equal the first");
  // Noise differs everywhere from one frame to the next: six such frames exceed the block.
  std::vector<std::vector<std::uint8_t>> noisy;
  for (int f = 0; f < 6; ++f) {
    std::vector<std::uint8_t> p(kScreenBytes);
    for (std::size_t i = 0; i < p.size(); ++i)
      p[i] = static_cast<std::uint8_t>(i * 31 + f * 17 + 1);
    noisy.push_back(p);
  }
  noisy.push_back(noisy.front());
  ExpectFault([&] { ConvertFrames(noisy, "rot"); }, "rot", "more than the frame block's 370000");
}

// A 4-bit palette PNG of 3 x 1 pixels with the indices 1, 15, 7, as paint programs save
// pictures of few colours.
void WriteFourBitPng(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 3, 1, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[16] = {};
  png_set_PLTE(png, info, plte, 16);
  png_write_info(png, info);
  png_byte row[2] = {0x1F, 0x70};
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(Sources, FilesAreCheckedForFormatAndSize) {
  testkit::TempDir dir;
  const auto pal = dir.path() / "p.pal";
  WritePaletteFile(pal, Palette(16, Dac{63, 0, 31}));
  EXPECT_EQ(ReadPaletteOfSize(pal, 16), Palette(16, Dac{63, 0, 31}));
  ExpectFault([&] { ReadPaletteOfSize(pal, 41); }, pal, "has 16 colours, 41 expected");
  std::ofstream(dir.path() / "bad.pal") << "JASC-PAL\n0100\n2\n1 2 3\n4 5 300\n";
  ExpectFault([&] { ReadPaletteFile(dir.path() / "bad.pal"); }, dir.path() / "bad.pal",
              "colour 1 has a component outside 0..255");

  const auto png = dir.path() / "x.png";
  IndexedImage im(3, 2);
  im.At(2, 1) = 200;
  im.palette.assign(256, {});
  im.palette[200] = {1, 2, 3};
  WriteIndexedPng(png, im);
  const IndexedImage back = ReadIndexedPng(png);
  EXPECT_EQ(back.pixels, im.pixels);
  EXPECT_EQ(back.palette[200], (Rgb8{1, 2, 3}));
  WriteRgbPng(dir.path() / "rgb.png", 2, 2, std::vector<std::uint8_t>(12, 9));
  ExpectFault([&] { ReadIndexedPng(dir.path() / "rgb.png"); }, dir.path() / "rgb.png",
              "indexed (palette)");
  ExpectFault([&] { ReadIndexedPng(pal); }, pal, "not a PNG file");
  WriteFourBitPng(dir.path() / "4bit.png");
  EXPECT_EQ(ReadIndexedPng(dir.path() / "4bit.png").pixels, (std::vector<std::uint8_t>{1, 15, 7}));
  // Frames numbered with a gap.
  std::filesystem::create_directories(dir.path() / "rot");
  std::filesystem::copy_file(png, dir.path() / "rot/frame01.png");
  std::filesystem::copy_file(png, dir.path() / "rot/frame02.png");
  EXPECT_EQ(FrameFiles(dir.path() / "rot").size(), 2u);
  std::filesystem::copy_file(png, dir.path() / "rot/frame04.png");
  ExpectFault([&] { FrameFiles(dir.path() / "rot"); }, dir.path() / "rot/frame04.png",
              "not part of the frame sequence frame01.png to frame02.png");
  // A missing source stops the build with its name.
  ExpectFault([&] { BuildPart("title", dir.path()); }, dir.path() / "title/torva.png",
              "cannot be opened");
}

}  // namespace
}  // namespace qor::assets
