// The animation: an eight-pointed double-pyramid star, gold and steel, spinning about the
// vertical axis inside a level chrome ring, over a still star field. The star looks the
// same after half a turn, so 40 poses cover 180 degrees (4.5 degrees an animation frame)
// and the 41st frame, the half turn, is the first one again: the loop from frame 2 joins
// without a jump.
//
// Every pixel is 4 x 4 samples. The frames are stored as changes from one frame to the
// next and then packed, so what the star costs is what changes per frame and how well it
// packs; the shading is chosen for that:
// - the ring lies still around the star's waist, so all its shading (the tube's true
//   normal, lit, reflecting a chrome horizon as the picture's letters do) is drawn once;
// - the blades are lit per sample by a lamp whose highlight runs over their facets, with a
//   gradient along their length, in 32 levels: a facet's pixels repeat along its rows and
//   from row to row, which packs well;
// - a pixel takes the colour of the material most of its samples see, at the brightness
//   of the face under its middle, faded by how much of it the object covers: the outline
//   blends into the sky, while the ridges between faces stay sharp (blending them too
//   would give every ridge pixel a value of its own in every frame).
// The generator picks the largest star whose packed pieces fit the program file's budget.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <stdexcept>

#include "tools/assets/art.h"
#include "tools/assets/frame_delta.h"
#include "tools/assets/planar.h"
#include "tools/assets/png_io.h"
#include "tools/assets/ramp.h"
#include "tools/assets/raster3d.h"
#include "tools/assets/resources.h"
#include "tools/qorpack/encoder.h"

namespace qor::assets {
namespace {

constexpr int kPoses = 40;
constexpr int kLevels = 64;      // palette entries per material
constexpr int kStarLevels = 32;  // of them, the ones the blades' inner pixels use
constexpr int kSkyBase = 1, kSkyColours = 10, kWarmBase = 11, kWarmColours = 5;
constexpr int kGoldBase = 16, kSteelBase = kGoldBase + kLevels, kRingBase = kSteelBase + kLevels;
constexpr int kGold = 0, kSteel = 1, kRing = 2;
constexpr int kGrid = 4, kPerPixel = kGrid * kGrid;
constexpr double kDeg = std::numbers::pi / 180;
constexpr std::size_t kStreamBudget = 362000;  // room below the 370000 of the frame block
// The packed pieces: together about what the flat-shaded star's took (93690 bytes), and
// none larger than its largest (17432), which set the memory the animation needs.
constexpr std::size_t kPackedBudget = 96000, kPackedPieceBudget = 17000;

constexpr int kPoints = 8;
constexpr double kLong = 1.0, kShort = 0.66, kValley = 0.34, kApex = 0.32;
// The ring around the star's waist, clear of the long points' sweep.
constexpr double kRingRadius = 1.12, kRingThick = 0.075, kRingTilt = 14 * kDeg;

Palette RotationPalette() {
  Palette p(256);
  const Palette sky =
      Ramp(kSkyColours, {{0.0, {5, 6, 11}}, {0.6, {30, 34, 44}}, {1.0, {63, 63, 63}}});
  const Palette warm = Ramp(kWarmColours, {{0.0, {14, 10, 6}}, {1.0, {63, 56, 40}}});
  std::copy(sky.begin(), sky.end(), p.begin() + kSkyBase);
  std::copy(warm.begin(), warm.end(), p.begin() + kWarmBase);
  const Palette gold = Ramp(kLevels, {{0.0, {0, 0, 0}},
                                      {0.18, {18, 6, 1}},
                                      {0.45, {46, 24, 3}},
                                      {0.72, {62, 46, 12}},
                                      {0.9, {63, 60, 36}},
                                      {1.0, {63, 63, 60}}});
  const Palette steel = Ramp(kLevels, {{0.0, {0, 0, 0}},
                                       {0.2, {3, 8, 20}},
                                       {0.5, {12, 30, 50}},
                                       {0.78, {34, 52, 63}},
                                       {0.92, {52, 61, 63}},
                                       {1.0, {62, 63, 63}}});
  const Palette ring = Ramp(kLevels, {{0.0, {0, 0, 0}},
                                      {0.2, {14, 2, 18}},
                                      {0.48, {38, 8, 44}},
                                      {0.75, {58, 30, 62}},
                                      {0.9, {62, 50, 63}},
                                      {1.0, {63, 62, 63}}});
  std::copy(gold.begin(), gold.end(), p.begin() + kGoldBase);
  std::copy(steel.begin(), steel.end(), p.begin() + kSteelBase);
  std::copy(ring.begin(), ring.end(), p.begin() + kRingBase);
  return p;
}

std::vector<Triangle> Star() {
  std::vector<Triangle> tris;
  const Vec3 front{0, 0, kApex}, back{0, 0, -kApex};
  auto polar = [](double r, double a) { return Vec3{r * std::cos(a), r * std::sin(a), 0}; };
  for (int k = 0; k < kPoints; ++k) {
    const double a = (90.0 + k * 360.0 / kPoints) * kDeg;
    const double half = 180.0 / kPoints * kDeg;
    const Vec3 tip = polar(k % 2 == 0 ? kLong : kShort, a);
    const Vec3 before = polar(kValley, a - half), after = polar(kValley, a + half);
    const int m = k % 2 == 0 ? kGold : kSteel;
    tris.push_back({front, before, tip, m});
    tris.push_back({front, tip, after, m});
    tris.push_back({back, tip, before, m});
    tris.push_back({back, after, tip, m});
  }
  return tris;
}

// The ring about the z axis, finely divided so that its outline is round; it is shaded by
// the tube's true normal, not by its facets.
std::vector<Triangle> Ring() {
  constexpr int kAround = 120, kTube = 16;
  auto at = [](int i, int j) {
    const double a = i * 360.0 / kAround * kDeg, b = j * 360.0 / kTube * kDeg;
    const double r = kRingRadius + kRingThick * std::cos(b);
    return Vec3{r * std::cos(a), r * std::sin(a), kRingThick * std::sin(b)};
  };
  std::vector<Triangle> tris;
  for (int i = 0; i < kAround; ++i) {
    for (int j = 0; j < kTube; ++j) {
      const Vec3 p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1), p11 = at(i + 1, j + 1);
      tris.push_back({p00, p10, p11, kRing});
      tris.push_back({p00, p11, p01, kRing});
    }
  }
  return tris;
}

struct Pose {
  double spin, nod, sway;
  Vec3 operator()(Vec3 v) const { return RotateZ(RotateX(RotateY(v, spin), nod), sway); }
};

Pose PoseOf(int k) {
  const double spin = k * (180.0 / kPoses) * kDeg;
  // A gentle nod and sway with the same half-turn period keeps the loop seamless.
  return {spin, (14 + 6 * std::sin(2 * spin)) * kDeg, 8 * std::sin(2 * spin + 1.0) * kDeg};
}

// The ring's pose, the same in every frame: laid flat (its axis the spin axis), tilted
// towards the eye by the star's mean nod.
Vec3 RingPose(Vec3 v) {
  return RotateX(RotateX(v, 90 * kDeg), kRingTilt);
}

Vec3 At(const Triangle& t, const SurfaceSample& s) {
  return t.a * (1 - s.u - s.v) + t.b * s.u + t.c * s.v;
}

constexpr Vec3 kLamp{-2.4, 3.0, 5.0};  // upper left, in front

// Brightness 0..1 of one sample of the ring: `shape` and `view` are its face before and
// after the pose.
double RingBrightness(const Triangle& shape, const Triangle& view, const SurfaceSample& s,
                      const Camera& cam) {
  const Vec3 p = At(view, s);
  const Vec3 to_eye = (Vec3{0, 0, cam.distance} - p).Unit(), to_lamp = (kLamp - p).Unit();
  const Vec3 half = (to_eye + to_lamp).Unit();
  const Vec3 q = At(shape, s);
  const double r = std::hypot(q.x, q.y);
  const Vec3 centre{q.x * kRingRadius / r, q.y * kRingRadius / r, 0};
  const Vec3 n = RingPose(q - centre).Unit();
  // Chrome: the view reflected off the tube sees a bright sky above the horizon and a dark
  // ground below it, with a hard line between, as the picture's letters show.
  const Vec3 reflected = n * (2 * n.Dot(to_eye)) - to_eye;
  const double sky = reflected.y > 0 ? 0.62 + 0.38 * std::pow(reflected.y, 0.4)
                                     : 0.04 + 0.42 * std::pow(-reflected.y, 0.7);
  const double diffuse = std::max(0.0, n.Dot(to_lamp));
  const double shine = std::pow(std::max(0.0, n.Dot(half)), 60);
  return std::clamp(0.04 + 0.28 * diffuse + 0.58 * sky + 0.7 * shine, 0.0, 1.0);
}

// Brightness 0..1 of one sample of a blade.
double BladeBrightness(const Triangle& shape, const Triangle& view, const SurfaceSample& s,
                       const Camera& cam) {
  const Vec3 p = At(view, s);
  const Vec3 to_eye = (Vec3{0, 0, cam.distance} - p).Unit(), to_lamp = (kLamp - p).Unit();
  const Vec3 half = (to_eye + to_lamp).Unit();
  const Vec3 n = (view.b - view.a).Cross(view.c - view.a).Unit();
  const double diffuse = std::max(0.0, n.Dot(to_lamp));
  const double shine = std::pow(std::max(0.0, n.Dot(half)), 24);
  // Along the blade: brightest at the heart of the star, deeper towards the tip.
  const Vec3 q = At(shape, s);
  const double reach = shape.material == kGold ? kLong : kShort;
  const double along = std::clamp(std::hypot(q.x, q.y) / reach, 0.0, 1.0);
  const double gradient = 1.0 - 0.5 * along;
  return std::clamp((0.14 + 0.72 * diffuse) * gradient + 0.45 * shine, 0.0, 1.0);
}

std::vector<std::uint8_t> Background() {
  std::vector<std::uint8_t> px(kScreenBytes, 0);
  std::uint32_t seed = 0x51A4u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto put = [&px](int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
    auto& p = px[static_cast<std::size_t>(y * kScreenWidth + x)];
    p = static_cast<std::uint8_t>(std::max<int>(p, colour));
  };
  for (int i = 0; i < 170; ++i) {
    const int x = static_cast<int>(next() % kScreenWidth),
              y = static_cast<int>(next() % kScreenHeight);
    // Most stars faint, a few bright; one in six warm. The brightest have a small cross.
    const double r = static_cast<double>(next() % 1000) / 1000.0;
    const double bright = r * r * r;
    if (next() % 6 == 0) {
      put(x, y, kWarmBase + static_cast<int>(bright * (kWarmColours - 1) + 0.5));
      continue;
    }
    const int level = static_cast<int>(bright * (kSkyColours - 1) + 0.5);
    put(x, y, kSkyBase + level);
    if (level >= kSkyColours - 3) {
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        put(x + dx, y + dy, kSkyBase + level - 5);
    }
  }
  return px;
}

// The samples of one pixel in the order its middle comes first.
constexpr std::array<int, kPerPixel> kMiddleFirst = {5, 6,  9,  10, 1, 2, 4,  7,
                                                     8, 11, 13, 14, 0, 3, 12, 15};

std::vector<std::uint8_t> Frame(const std::vector<Triangle>& shapes,
                                const std::vector<std::uint8_t>& sky, const Camera& cam, int k) {
  const Pose pose = PoseOf(k);
  std::vector<Triangle> view;
  for (Triangle t : shapes) {
    for (Vec3* v : {&t.a, &t.b, &t.c}) *v = t.material == kRing ? RingPose(*v) : pose(*v);
    view.push_back(t);
  }
  const std::vector<SurfaceSample> samples = RenderSamples(view, cam, kGrid);
  auto brightness = [&](const SurfaceSample& s) {
    const auto t = static_cast<std::size_t>(s.triangle);
    return shapes[t].material == kRing ? RingBrightness(shapes[t], view[t], s, cam)
                                       : BladeBrightness(shapes[t], view[t], s, cam);
  };
  std::vector<std::uint8_t> px = sky;
  for (std::size_t at = 0; at < px.size(); ++at) {
    const SurfaceSample* pixel = &samples[at * kPerPixel];
    auto material = [&](int i) {
      return shapes[static_cast<std::size_t>(pixel[i].triangle)].material;
    };
    std::array<int, 3> count{};
    for (int i = 0; i < kPerPixel; ++i)
      if (pixel[i].triangle >= 0) ++count[static_cast<std::size_t>(material(i))];
    const int covered = count[0] + count[1] + count[2];
    if (covered == 0) continue;
    const auto m = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    double light = 0;
    if (m == kRing) {
      // The ring is still: the mean of its samples costs nothing per frame.
      for (int i = 0; i < kPerPixel; ++i)
        if (pixel[i].triangle >= 0 && material(i) == kRing) light += brightness(pixel[i]);
      light /= count[kRing];
    } else {
      for (int i : kMiddleFirst) {
        if (pixel[i].triangle >= 0 && material(i) == m) {
          light = brightness(pixel[i]);
          break;
        }
      }
      light = std::round(light * (kStarLevels - 1)) / (kStarLevels - 1);
    }
    const double coverage = static_cast<double>(covered) / kPerPixel;
    const int level = static_cast<int>(std::lround(light * coverage * (kLevels - 1)));
    const int base = m == kGold ? kGoldBase : m == kSteel ? kSteelBase : kRingBase;
    if (level > 0 || sky[at] == 0) px[at] = static_cast<std::uint8_t>(base + level);
  }
  return px;
}

std::vector<std::vector<std::uint8_t>> Frames(double size) {
  std::vector<Triangle> shapes = Star();
  const std::vector<Triangle> ring = Ring();
  shapes.insert(shapes.end(), ring.begin(), ring.end());
  const std::vector<std::uint8_t> sky = Background();
  Camera cam;
  cam.focal = size;
  std::vector<std::vector<std::uint8_t>> frames;
  for (int k = 0; k < kPoses; ++k) frames.push_back(Frame(shapes, sky, cam, k));
  frames.push_back(frames.front());
  return frames;
}

}  // namespace

void GenerateRotation(const std::filesystem::path& dir) {
  // The largest star whose packed pieces fit, in steps of 2 pixels of radius.
  std::vector<std::vector<std::uint8_t>> frames;
  double size = 112;
  for (;; size -= 2) {
    if (size < 20) throw std::logic_error("no star size fits the frame block");
    frames = Frames(size);
    const std::vector<std::uint8_t> stream = EncodeStream(frames);
    std::printf("rotation: star radius %.0f pixels, stream %zu bytes", size, stream.size());
    if (stream.size() > kStreamBudget) {
      std::printf("\n");
      continue;
    }
    const auto pieces = CutFrameStream(stream);
    std::size_t packed = 0, largest = 0;
    for (const auto& piece : pieces) {
      const std::size_t n = qor::pack::CompressEntry(piece).size();
      packed += n;
      largest = std::max(largest, n);
    }
    std::printf(", packed %zu, largest piece %zu\n", packed, largest);
    if (!pieces.empty() && packed <= kPackedBudget && largest <= kPackedPieceBudget) break;
  }
  std::size_t fewest = 256, most = 0;
  for (const auto& f : frames) {
    const std::size_t colours = std::set<std::uint8_t>(f.begin(), f.end()).size();
    fewest = std::min(fewest, colours);
    most = std::max(most, colours);
  }
  std::printf("rotation: %zu to %zu colours a frame\n", fewest, most);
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
