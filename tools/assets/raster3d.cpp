#include "tools/assets/raster3d.h"

#include <algorithm>
#include <limits>

#include "tools/assets/planar.h"

namespace qor::assets {

Vec3 RotateX(Vec3 v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec3 RotateY(Vec3 v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
Vec3 RotateZ(Vec3 v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

namespace {

constexpr double kAspect = 1.2;  // a 320 x 200 pixel is 1.2 times as tall as wide on 4:3

struct Projected {
  double x, y, z;  // screen position and distance from the eye along the view axis
};

Projected Project(const Camera& cam, Vec3 v) {
  const double d = cam.distance - v.z;
  return {cam.cx + cam.focal * cam.distance * v.x / d,
          cam.cy - cam.focal * cam.distance * v.y / d / kAspect, d};
}

bool FacesEye(const Triangle& t, const Camera& cam) {
  const Vec3 n = (t.b - t.a).Cross(t.c - t.a);
  const Vec3 centre = (t.a + t.b + t.c) * (1.0 / 3);
  return n.Dot(Vec3{0, 0, cam.distance} - centre) > 0;
}

}  // namespace

std::vector<SurfaceSample> RenderSamples(const std::vector<Triangle>& tris, const Camera& cam,
                                         int grid) {
  const auto per_pixel = static_cast<std::size_t>(grid * grid);
  std::vector<SurfaceSample> samples(kScreenBytes * per_pixel);
  std::vector<double> depth(samples.size(), std::numeric_limits<double>::infinity());
  const double step = 1.0 / grid;
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const Triangle& t = tris[i];
    if (!FacesEye(t, cam)) continue;
    const Projected a = Project(cam, t.a), b = Project(cam, t.b), c = Project(cam, t.c);
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::abs(area) < 1e-9) continue;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 =
        std::min(kScreenWidth - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 =
        std::min(kScreenHeight - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        for (int sy = 0; sy < grid; ++sy) {
          for (int sx = 0; sx < grid; ++sx) {
            const double px = x + (sx + 0.5) * step, py = y + (sy + 0.5) * step;
            const double w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
            const double w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
            const double w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const double z = w0 * a.z + w1 * b.z + w2 * c.z;
            const std::size_t at = (static_cast<std::size_t>(y * kScreenWidth + x)) * per_pixel +
                                   static_cast<std::size_t>(sy * grid + sx);
            if (z >= depth[at]) continue;
            depth[at] = z;
            // Screen weights to weights on the face: divided by depth and normalised.
            const double q0 = w0 / a.z, q1 = w1 / b.z, q2 = w2 / c.z, sum = q0 + q1 + q2;
            samples[at] = {static_cast<int>(i), q1 / sum, q2 / sum};
          }
        }
      }
    }
  }
  return samples;
}

}  // namespace qor::assets
