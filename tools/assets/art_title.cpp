// The title picture: the group's name in big chrome letters between two green rules, and
// the intro's name below. The chrome uses the title gradient (DAC 49..89), which fades in
// slowly and peaks at level 50; the outline, the shadow, the rules and the small letters
// use the font palette (DAC 1..48), which reaches full light within 64 frames. Everything
// is built from horizontal bands, so the wobble's stretched rows keep it readable.
#include <algorithm>
#include <cmath>

#include "tools/assets/art.h"
#include "tools/assets/glyphs.h"
#include "tools/assets/png_io.h"

namespace qor::assets {
namespace {

constexpr int kRows = 121;
constexpr int kGradientFirst = 49, kGradientLast = 89;
constexpr std::uint8_t kOutline = 41, kShadow = 45, kRim = 30;

std::uint8_t Gradient(double t) {
  const int i =
      static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kGradientLast - kGradientFirst)));
  return static_cast<std::uint8_t>(kGradientFirst + i);
}

// Chrome: a sky half brightening towards the horizon line, then a dark ground half.
double Chrome(double s) {
  return s < 0.52 ? 0.42 + s * 1.1 : 0.12 + (s - 0.52) * 1.2;
}

void Rule(IndexedImage& im, int y, int x0, int x1) {
  for (int x = x0; x < x1; ++x) {
    const double d = std::abs((x - (x0 + x1) / 2.0) / ((x1 - x0) / 2.0));  // 0 centre .. 1 ends
    const int c = 1 + static_cast<int>(std::lround(d * d * 19));
    im.At(x, y) = static_cast<std::uint8_t>(c);
    im.At(x, y + 1) = static_cast<std::uint8_t>(std::min(c + 2, 21));
  }
}

}  // namespace

void GenerateTitle(const std::filesystem::path& dir) {
  IndexedImage im(320, kRows);
  // The name.
  const Mask logo = TextMask("TORVA", 8, 7);
  const int lx = (320 - logo.width) / 2, ly = 10;
  for (int y = -2; y < logo.height + 6; ++y) {
    for (int x = -2; x < logo.width + 6; ++x) {
      std::uint8_t v = 0;
      if (logo.At(x, y)) {
        const double s = static_cast<double>(y) / (logo.height - 1);
        v = Gradient(Chrome(s));
        if (!logo.At(x - 1, y) || !logo.At(x, y - 1) || !logo.At(x - 2, y) || !logo.At(x, y - 2))
          v = static_cast<std::uint8_t>(kGradientLast);
        else if (!logo.At(x + 2, y) || !logo.At(x, y + 2))
          v = kRim;
      } else if (logo.At(x - 1, y) || logo.At(x + 1, y) || logo.At(x, y - 1) || logo.At(x, y + 1)) {
        v = kOutline;
      } else if (logo.At(x - 4, y - 4)) {
        v = kShadow;
      }
      if (v) im.At(lx + x, ly + y) = v;
    }
  }
  Rule(im, 5, 16, 304);
  Rule(im, ly + logo.height + 5, 16, 304);
  // The intro's name, in the green of the scroller.
  const Mask sub = TextMask("PRESENTS  QOR", 2, 2);
  const int sx = (320 - sub.width) / 2, sy = kRows - sub.height - 2;
  for (int y = 0; y < sub.height + 2; ++y) {
    for (int x = 0; x < sub.width + 2; ++x) {
      std::uint8_t v = 0;
      if (sub.At(x, y))
        v = static_cast<std::uint8_t>(1 + y * 16 / (sub.height - 1));
      else if (sub.At(x - 1, y - 1))
        v = kShadow;
      if (v) im.At(sx + x, sy + y) = v;
    }
  }
  im.palette.assign(256, {});
  Palette font = FontColours();
  PlacePalette(im.palette, 1, font);
  Palette gradient = TitleGradientColours();
  for (Dac& c : gradient)
    c = {std::min<std::uint8_t>(c.r, 50), std::min<std::uint8_t>(c.g, 50),
         std::min<std::uint8_t>(c.b, 50)};
  PlacePalette(im.palette, kGradientFirst, gradient);
  std::filesystem::create_directories(dir / "title");
  WriteIndexedPng(dir / "title/torva.png", im);
}

}  // namespace qor::assets
