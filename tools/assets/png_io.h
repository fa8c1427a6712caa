// Indexed (palette) PNG files: the editable form of every picture of the show.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace qor::assets {

// One 8-bit RGB colour as a PNG palette stores it.
struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// A picture of one palette index per pixel, row after row.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
  std::vector<Rgb8> palette;         // up to 256 entries

  IndexedImage() = default;
  IndexedImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0) {}
  std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Reads a palette PNG (1 to 8 bits a pixel, one byte a pixel in the result); true colour
// and grey pictures are refused with an AssetError naming the file, so that an editor that
// silently converted the picture cannot slip different colour numbers into the build.
IndexedImage ReadIndexedPng(const std::filesystem::path& file);

// Writes an 8-bit palette PNG with the image's palette (padded to 256 entries).
void WriteIndexedPng(const std::filesystem::path& file, const IndexedImage& image);

// Writes a true-colour PNG of width * height RGB triples (the contact sheet).
void WriteRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<std::uint8_t>& rgb);

}  // namespace qor::assets
