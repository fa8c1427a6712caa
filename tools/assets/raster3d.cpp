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

void RenderFlat(const std::vector<Triangle>& tris, const Camera& cam,
                const std::function<std::uint8_t(int, Vec3)>& shade,
                std::vector<std::uint8_t>& pixels) {
  constexpr double kAspect = 1.2;  // a 320 x 200 pixel is 1.2 times as tall as wide on 4:3
  std::vector<double> depth(kScreenBytes, std::numeric_limits<double>::infinity());
  struct P {
    double x, y, z;
  };
  auto project = [&](Vec3 v) {
    const double d = cam.distance - v.z;  // distance from the eye along the view axis
    return P{cam.cx + cam.focal * cam.distance * v.x / d,
             cam.cy - cam.focal * cam.distance * v.y / d / kAspect, d};
  };
  for (const Triangle& t : tris) {
    const Vec3 n = (t.b - t.a).Cross(t.c - t.a).Unit();
    const Vec3 centre = (t.a + t.b + t.c) * (1.0 / 3);
    if (n.Dot(Vec3{0, 0, cam.distance} - centre) <= 0) continue;  // faces away
    const P a = project(t.a), b = project(t.b), c = project(t.c);
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::abs(area) < 1e-9) continue;
    const std::uint8_t colour = shade(t.material, n);
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 =
        std::min(kScreenWidth - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 =
        std::min(kScreenHeight - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        double w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        double w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const double z = w0 * a.z + w1 * b.z + w2 * c.z;
        const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + x);
        if (z >= depth[at]) continue;
        depth[at] = z;
        pixels[at] = colour;
      }
    }
  }
}

}  // namespace qor::assets
