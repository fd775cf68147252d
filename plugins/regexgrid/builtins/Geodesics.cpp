#include "Geodesics.h"

#include <cmath>

namespace {

constexpr double kTolerance = 5e-14;  // radians, both iterations

}  // namespace

bool vincenty_direct(double a, double f, double lat1, double lon1, double azimuth, double s,
                     double& lat2, double& lon2, double& backAzimuth) {
  const double pi = 4.0 * std::atan(1.0);
  const double r = 1.0 - f;
  double tu = r * std::sin(lat1) / std::cos(lat1);
  const double sf = std::sin(azimuth);
  const double cf = std::cos(azimuth);
  double baz = cf != 0.0 ? 2.0 * std::atan2(tu, cf) : 0.0;
  const double cu = 1.0 / std::sqrt(tu * tu + 1.0);
  const double su = tu * cu;
  const double sa = cu * sf;
  const double c2a = 1.0 - sa * sa;
  double x = std::sqrt((1.0 / r / r - 1.0) * c2a + 1.0) + 1.0;
  x = (x - 2.0) / x;
  double c = (x * x / 4.0 + 1.0) / (1.0 - x);
  const double d = (0.375 * x * x - 1.0) * x;
  tu = s / r / a / c;
  double y = tu;
  double sy = 0.0, cy = 0.0, cz = 0.0, e = 0.0;
  int steps = 0;
  // Repeated while the change exceeds the tolerance, so that a NaN change ends the loop too.
  do {
    sy = std::sin(y);
    cy = std::cos(y);
    cz = std::cos(baz + y);
    e = 2.0 * cz * cz - 1.0;
    c = y;
    x = e * cy;
    y = e + e - 1.0;
    y = (((sy * sy * 4.0 - 3.0) * y * cz * d / 6.0 + x) * d / 4.0 - cz) * sy * d + tu;
  } while (std::fabs(y - c) > kTolerance && ++steps < kVincentyIterationLimit);
  baz = cu * cy * cf - su * sy;
  lat2 = std::atan2(su * cy + cu * sy * cf, r * std::sqrt(sa * sa + baz * baz));
  x = std::atan2(sy * sf, cu * cy - su * sy * cf);
  c = ((-3.0 * c2a + 4.0) * f + 4.0) * c2a * f / 16.0;
  lon2 = lon1 + x - (1.0 - c) * ((e * cy * c + cz) * sy * c + y) * sa * f;
  backAzimuth = std::atan2(sa, baz) + pi;
  return steps < kVincentyIterationLimit;
}

bool vincenty_inverse(double a, double f, double lat1, double lon1, double lat2, double lon2,
                      double& s, double& forwardAzimuth, double& backAzimuth) {
  const double pi = 4.0 * std::atan(1.0);
  const double r = 1.0 - f;
  double tu1 = r * std::sin(lat1) / std::cos(lat1);
  double tu2 = r * std::sin(lat2) / std::cos(lat2);
  const double cu1 = 1.0 / std::sqrt(tu1 * tu1 + 1.0);
  const double su1 = cu1 * tu1;
  const double cu2 = 1.0 / std::sqrt(tu2 * tu2 + 1.0);
  const double cu12 = cu1 * cu2;
  const double baz = cu12 * tu2;
  const double faz = baz * tu1;
  double x = lon2 - lon1;
  double sx = 0.0, cx = 0.0, sy = 0.0, cy = 0.0, y = 0.0, c2a = 0.0, cz = 0.0, e = 0.0;
  int steps = 0;
  double previous = 0.0;
  // Repeated while the change exceeds the tolerance, so that a NaN change (from NaN input) ends it;
  // near antipodal points the step limit ends it.
  do {
    sx = std::sin(x);
    cx = std::cos(x);
    tu1 = cu2 * sx;
    tu2 = baz - su1 * cu2 * cx;
    sy = std::sqrt(tu1 * tu1 + tu2 * tu2);
    cy = cu12 * cx + faz;
    y = std::atan2(sy, cy);
    // sy = 0: the points coincide on the auxiliary sphere, also when their coordinates differ in
    // the last bits; sa = 0 gives the distance 0 there, where 0/0 would make every figure NaN.
    const double sa = sy != 0.0 ? cu12 * sx / sy : 0.0;
    c2a = 1.0 - sa * sa;
    cz = faz + faz;
    if (c2a > 0.0) cz = cy - cz / c2a;
    e = cz * cz * 2.0 - 1.0;
    const double c = ((-3.0 * c2a + 4.0) * f + 4.0) * c2a * f / 16.0;
    previous = x;
    x = ((e * cy * c + cz) * sy * c + y) * sa;
    x = (1.0 - c) * x * f + lon2 - lon1;
  } while (std::fabs(previous - x) > kTolerance && ++steps < kVincentyIterationLimit);

  forwardAzimuth = std::atan2(tu1, tu2);
  backAzimuth = std::atan2(cu1 * sx, baz * cx - su1 * cu2) + pi;
  x = std::sqrt((1.0 / r / r - 1.0) * c2a + 1.0) + 1.0;
  x = (x - 2.0) / x;
  double c = 1.0 - x;
  c = (x * x / 4.0 + 1.0) / c;
  const double d = (0.375 * x * x - 1.0) * x;
  x = e * cy;
  s = 1.0 - e - e;
  s = ((((sy * sy * 4.0 - 3.0) * s * cz * d / 6.0 - x) * d / 4.0 + cz) * sy * d + y) * c * a * r;
  if (lat1 == lat2 && lon1 == lon2) s = 0.0;
  return steps < kVincentyIterationLimit;
}
