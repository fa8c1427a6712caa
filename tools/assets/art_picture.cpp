// The main picture: a banded planet inside a tilted ring, and the intro's name in front of
// it in magenta chrome. It swings over the split screen and leaves the window on every
// side, so it is one closed shape on black. Three ramps share colours 64..237: planet,
// ring and letters; the picture's palette is taken from this picture's own PNG palette.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/assets/art.h"
#include "tools/assets/glyphs.h"
#include "tools/assets/planar.h"
#include "tools/assets/png_io.h"
#include "tools/assets/ramp.h"
#include "tools/assets/resources.h"

namespace qor::assets {
namespace {

constexpr int kPlanetBase = 64, kPlanetColours = 64;
constexpr int kRingBase = 128, kRingColours = 48;
constexpr int kLetterBase = 176, kLetterColours = 62;
constexpr double kAspect = 1.2;

std::uint8_t Level(int base, int count, double t) {
  return static_cast<std::uint8_t>(base + std::lround(std::clamp(t, 0.0, 1.0) * (count - 1)));
}

Palette PictureColours() {
  Palette p;
  const Palette planet =
      Ramp(kPlanetColours,
           {{0.0, {0, 2, 6}}, {0.35, {4, 16, 28}}, {0.7, {16, 40, 48}}, {1.0, {54, 63, 63}}});
  const Palette ring =
      Ramp(kRingColours,
           {{0.0, {6, 3, 1}}, {0.4, {30, 20, 8}}, {0.8, {56, 44, 24}}, {1.0, {63, 60, 48}}});
  const Palette letters =
      Ramp(kLetterColours,
           {{0.0, {8, 0, 10}}, {0.35, {36, 6, 40}}, {0.7, {60, 30, 62}}, {1.0, {63, 60, 63}}});
  p.insert(p.end(), planet.begin(), planet.end());
  p.insert(p.end(), ring.begin(), ring.end());
  p.insert(p.end(), letters.begin(), letters.end());
  return p;
}

}  // namespace

void GeneratePicture(const std::filesystem::path& dir) {
  IndexedImage im(kScreenWidth, kScreenHeight);
  const double cx = 160, cy = 78, radius = 62;  // planet centre (pixels) and radius (x units)
  const double ring_in = 80, ring_out = 152;
  const double tilt = 16 * std::numbers::pi / 180, roll = -12 * std::numbers::pi / 180;
  // Ring plane normal, rolled about the view axis; y grows downwards here.
  const double nx = -std::sin(roll) * std::cos(tilt), ny = std::cos(roll) * std::cos(tilt);
  const double nz = std::sin(tilt);
  const double lx = -0.52, ly = -0.58, lz = 0.63;  // light from the upper left, in front
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const double X = x + 0.5 - cx, Y = (y + 0.5 - cy) * kAspect;
      const double zr = -(nx * X + ny * Y) / nz;  // depth of the ring plane here
      const double r = std::sqrt(X * X + Y * Y + zr * zr);
      const bool on_ring = r >= ring_in && r <= ring_out;
      const double d2 = radius * radius - X * X - Y * Y;
      const bool on_planet = d2 > 0;
      const double zs = on_planet ? std::sqrt(d2) : -1e9;
      std::uint8_t v = 0;
      if (on_ring && zr > zs) {
        const double q = (r - ring_in) / (ring_out - ring_in);
        double t = 0.55 + 0.3 * std::sin(q * 38) * std::sin(q * 7 + 1) + 0.15 * (1 - q);
        if (q > 0.58 && q < 0.64) t *= 0.25;                             // the gap
        if (zr < 0 && X * X + Y * Y < radius * radius * 1.05) t *= 0.4;  // planet's shadow
        v = Level(kRingBase, kRingColours, t * 0.95);
      } else if (on_planet) {
        const double Nx = X / radius, Ny = Y / radius, Nz = zs / radius;
        const double lambert = std::max(0.0, Nx * lx + Ny * ly + Nz * lz);
        // Cloud bands follow the ring's plane.
        const double lat = Nx * nx + Ny * ny + Nz * nz;
        const double bands = 0.5 + 0.5 * std::sin(lat * 11 + 0.8 * std::sin(Nx * 4 + lat * 3));
        const double rim = std::pow(1 - Nz, 3) * 0.35;
        double t = (0.06 + lambert * 0.92 + rim) * (0.62 + 0.38 * bands);
        // The ring's shadow on the planet: a band where the light ray meets the ring.
        const double s = -(nx * X + ny * Y + nz * zs) / (nx * lx + ny * ly + nz * lz);
        const double px = X + s * lx, py = Y + s * ly, pz = zs + s * lz;
        const double pr = std::sqrt(px * px + py * py + pz * pz);
        if (s > 0 && pr >= ring_in && pr <= ring_out) t *= 0.7;
        v = Level(kPlanetBase, kPlanetColours, t);
      }
      im.At(x, y) = v;
    }
  }
  // The name, with a black outline and a shadow cast onto what lies behind it.
  const Mask name = TextMask("QOR", 8, 6);
  const int ox = (kScreenWidth - name.width) / 2, oy = kScreenHeight - name.height - 6;
  auto darken = [&](int x, int y) {
    std::uint8_t& p = im.At(x, y);
    if (p >= kPlanetBase && p < kPlanetBase + kPlanetColours)
      p = static_cast<std::uint8_t>(kPlanetBase + (p - kPlanetBase) / 3);
    else if (p >= kRingBase && p < kRingBase + kRingColours)
      p = static_cast<std::uint8_t>(kRingBase + (p - kRingBase) / 3);
  };
  for (int y = -3; y < name.height + 8; ++y) {
    for (int x = -3; x < name.width + 8; ++x) {
      const int sx = ox + x, sy = oy + y;
      if (sx < 0 || sy < 0 || sx >= kScreenWidth || sy >= kScreenHeight) continue;
      if (name.At(x, y)) {
        const double s = static_cast<double>(y) / (name.height - 1);
        double t = s < 0.5 ? 0.55 + s * 0.9 : 0.18 + (s - 0.5) * 1.1;  // chrome horizon
        if (!name.At(x - 1, y) || !name.At(x, y - 1) || !name.At(x - 2, y) || !name.At(x, y - 2))
          t = 1.0;
        else if (!name.At(x + 2, y) || !name.At(x, y + 2))
          t = 0.12;
        im.At(sx, sy) = Level(kLetterBase, kLetterColours, t);
      } else {
        bool edge = false;
        for (int dy = -2; dy <= 2 && !edge; ++dy)
          for (int dx = -2; dx <= 2 && !edge; ++dx) edge = name.At(x + dx, y + dy);
        if (edge)
          im.At(sx, sy) = 0;
        else if (name.At(x - 5, y - 5))
          darken(sx, sy);
      }
    }
  }
  im.palette.assign(256, {});
  PlacePalette(im.palette, kPictureFirst, PictureColours());
  std::filesystem::create_directories(dir / "picture");
  WriteIndexedPng(dir / "picture/qorpic.png", im);
}

}  // namespace qor::assets
