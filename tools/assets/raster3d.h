// A small software rasteriser for solids: triangles in view space, perspective onto the
// 320 x 200 screen with the mode's tall pixels (aspect 1.2), depth buffered, several
// samples a pixel, each telling which face it sees and where, for shading per sample and
// edges smoothed by coverage.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qor::assets {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3 Cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  Vec3 Unit() const {
    const double l = std::sqrt(Dot(*this));
    return l > 0 ? *this * (1 / l) : *this;
  }
};

Vec3 RotateX(Vec3 v, double radians);
Vec3 RotateY(Vec3 v, double radians);
Vec3 RotateZ(Vec3 v, double radians);

// Counter-clockwise seen from outside (the viewer looks along -z; +z points at the viewer).
struct Triangle {
  Vec3 a, b, c;
  int material = 0;
};

struct Camera {
  double distance = 4.0;  // eye at (0, 0, distance), looking towards -z
  double focal = 300.0;   // pixels per unit at depth `distance` from the eye
  double cx = 160, cy = 100;
};

// What one sample sees: the nearest face facing the eye there, and the point on it as
// weights of its corners (perspective-correct; a's weight is 1 - u - v).
struct SurfaceSample {
  int triangle = -1;  // index into the list; -1 where no face is
  double u = 0, v = 0;
};

// `grid` x `grid` samples a pixel, spread evenly over it; pixel (x, y) owns the samples
// from (y * 320 + x) * grid * grid on, row after row.
std::vector<SurfaceSample> RenderSamples(const std::vector<Triangle>& tris, const Camera& cam,
                                         int grid);

}  // namespace qor::assets
