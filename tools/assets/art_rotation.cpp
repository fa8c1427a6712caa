// The animation: an eight-pointed double-pyramid star, gold and steel, spinning about the
// vertical axis over a still star field. The star looks the same after half a turn, so 40
// poses cover 180 degrees (4.5 degrees an animation frame) and the 41st frame, the half
// turn, is the first one again: the loop from frame 2 joins without a jump. Flat shading
// in 32 light levels keeps most of a face's pixels unchanged from frame to frame, which is
// what keeps the frame deltas small; the star is sized to the largest that fits the frame
// block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "tools/assets/art.h"
#include "tools/assets/frame_delta.h"
#include "tools/assets/planar.h"
#include "tools/assets/png_io.h"
#include "tools/assets/ramp.h"
#include "tools/assets/raster3d.h"
#include "tools/assets/resources.h"

namespace qor::assets {
namespace {

constexpr int kPoses = 40;
constexpr int kLevels = 32;
constexpr int kGoldBase = 16, kSteelBase = 48, kRingBase = 80;
constexpr double kDeg = std::numbers::pi / 180;
constexpr std::size_t kStreamBudget = 362000;  // room below the 370000 of the frame block

Palette RotationPalette() {
  Palette p(256);
  for (int i = 1; i < 16; ++i) {  // background stars, blue-white, dim to bright
    const int v = 8 + i * 3;
    p[i] = {static_cast<std::uint8_t>(v * 3 / 4), static_cast<std::uint8_t>(v * 5 / 6),
            static_cast<std::uint8_t>(v)};
  }
  const Palette gold = Ramp(
      kLevels, {{0.0, {6, 2, 0}}, {0.4, {40, 22, 2}}, {0.75, {62, 48, 12}}, {1.0, {63, 63, 54}}});
  const Palette steel = Ramp(
      kLevels, {{0.0, {1, 3, 8}}, {0.45, {12, 26, 44}}, {0.8, {36, 52, 63}}, {1.0, {60, 63, 63}}});
  std::copy(gold.begin(), gold.end(), p.begin() + kGoldBase);
  std::copy(steel.begin(), steel.end(), p.begin() + kSteelBase);
  const Palette ring = Ramp(
      kLevels, {{0.0, {5, 0, 6}}, {0.45, {34, 8, 38}}, {0.8, {60, 36, 62}}, {1.0, {63, 60, 63}}});
  std::copy(ring.begin(), ring.end(), p.begin() + kRingBase);
  return p;
}

std::vector<Triangle> Star() {
  constexpr int kPoints = 8;
  constexpr double kLong = 1.0, kShort = 0.66, kValley = 0.34, kApex = 0.32;
  std::vector<Triangle> tris;
  const Vec3 front{0, 0, kApex}, back{0, 0, -kApex};
  auto polar = [](double r, double a) { return Vec3{r * std::cos(a), r * std::sin(a), 0}; };
  for (int k = 0; k < kPoints; ++k) {
    const double a = (90.0 + k * 360.0 / kPoints) * kDeg;
    const double half = 180.0 / kPoints * kDeg;
    const Vec3 tip = polar(k % 2 == 0 ? kLong : kShort, a);
    const Vec3 before = polar(kValley, a - half), after = polar(kValley, a + half);
    const int m = k % 2 == 0 ? 0 : 1;
    tris.push_back({front, before, tip, m});
    tris.push_back({front, tip, after, m});
    tris.push_back({back, tip, before, m});
    tris.push_back({back, after, tip, m});
  }
  // A faceted ring in the star's plane, through the short points; its facets lie
  // symmetrically about the spin axis, so it too repeats after half a turn.
  constexpr int kAround = 24, kTube = 6;
  constexpr double kRadius = 0.6, kThick = 0.075;
  auto ring = [&](int i, int j) {
    const double a = i * 360.0 / kAround * kDeg, b = j * 360.0 / kTube * kDeg;
    const double r = kRadius + kThick * std::cos(b);
    return Vec3{r * std::cos(a), r * std::sin(a), kThick * std::sin(b)};
  };
  for (int i = 0; i < kAround; ++i) {
    for (int j = 0; j < kTube; ++j) {
      const Vec3 p00 = ring(i, j), p10 = ring(i + 1, j), p01 = ring(i, j + 1),
                 p11 = ring(i + 1, j + 1);
      tris.push_back({p00, p10, p11, 2});
      tris.push_back({p00, p11, p01, 2});
    }
  }
  return tris;
}

std::uint8_t Shade(int material, Vec3 n) {
  const Vec3 light = Vec3{-0.45, 0.6, 0.75}.Unit();
  const Vec3 half = (light + Vec3{0, 0, 1}).Unit();
  const double diffuse = std::max(0.0, n.Dot(light));
  const double specular = std::pow(std::max(0.0, n.Dot(half)), 28);
  const double i = std::clamp(0.1 + 0.7 * diffuse + 0.5 * specular, 0.0, 1.0);
  const int level = static_cast<int>(std::lround(i * (kLevels - 1)));
  const int base = material == 0 ? kGoldBase : material == 1 ? kSteelBase : kRingBase;
  return static_cast<std::uint8_t>(base + level);
}

std::vector<std::uint8_t> Background() {
  std::vector<std::uint8_t> px(kScreenBytes, 0);
  std::uint32_t seed = 0x51A4u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 140; ++i) {
    const int x = static_cast<int>(next() % kScreenWidth),
              y = static_cast<int>(next() % kScreenHeight);
    px[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(1 + next() % 15);
  }
  return px;
}

std::vector<std::vector<std::uint8_t>> Frames(double size) {
  const std::vector<Triangle> star = Star();
  const std::vector<std::uint8_t> sky = Background();
  Camera cam;
  cam.focal = size;
  std::vector<std::vector<std::uint8_t>> frames;
  for (int k = 0; k < kPoses; ++k) {
    const double spin = k * (180.0 / kPoses) * kDeg;
    // A gentle nod and sway with the same half-turn period keeps the loop seamless.
    const double nod = (14 + 6 * std::sin(2 * spin)) * kDeg;
    const double sway = 8 * std::sin(2 * spin + 1.0) * kDeg;
    std::vector<Triangle> view;
    for (Triangle t : star) {
      for (Vec3* v : {&t.a, &t.b, &t.c}) *v = RotateZ(RotateX(RotateY(*v, spin), nod), sway);
      view.push_back(t);
    }
    std::vector<std::uint8_t> px = sky;
    RenderFlat(view, cam, Shade, px);
    frames.push_back(std::move(px));
  }
  frames.push_back(frames.front());
  return frames;
}

}  // namespace

void GenerateRotation(const std::filesystem::path& dir) {
  // The largest star whose stream fits, in steps of 2 pixels of radius.
  std::vector<std::vector<std::uint8_t>> frames;
  double size = 112;
  for (;; size -= 2) {
    if (size < 20) throw std::logic_error("no star size fits the frame block");
    frames = Frames(size);
    if (EncodeStream(frames).size() <= kStreamBudget &&
        !SplitStream(EncodeStream(frames), kFramePieces, kPieceLimit).empty())
      break;
  }
  std::printf("rotation: star radius %.0f pixels, stream %zu bytes\n", size,
              EncodeStream(frames).size());
  const Palette palette = RotationPalette();
  std::filesystem::create_directories(dir / "rotation");
  std::filesystem::create_directories(dir / "palettes");
  WritePaletteFile(dir / "palettes/rotation.pal", palette);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    IndexedImage im(kScreenWidth, kScreenHeight);
    im.pixels = frames[i];
    PlacePalette(im.palette, 0, palette);
    char name[32];
    std::snprintf(name, sizeof name, "frame%02zu.png", i + 1);
    WriteIndexedPng(dir / "rotation" / name, im);
  }
}

}  // namespace qor::assets
