#include "Interpolators.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* const kNoDataText = "nodata";

namespace {

const double kDegreesToRadians = 0.017453292519943295;

// The segment search shared by all interpolators: one forward pass over samples and targets, the
// segment index never moving back. value(j, offset, width) produces the value at offset t - x(j)
// into segment j of the given width. The offset is multiplied before it is divided by the width:
// the fraction alone is often inexact, and an exact half must still round up for integers.
template <class T, class ValueAt>
int SearchSegments(const std::vector<double>& x, const std::vector<double>& targets, std::vector<T>* out,
                   ValueAt value) {
  const std::size_t n = x.size();
  if (n < 2 || targets.empty()) return static_cast<int>(out->size());
  if (x[0] > targets[0]) return -1;
  // Grown once: every target gets at most one value.
  out->reserve(out->size() + targets.size());
  std::size_t j = 0;
  for (double t : targets) {
    while (!(x[j] <= t && t <= x[j + 1])) {
      ++j;
      if (j + 1 >= n) return static_cast<int>(out->size());
    }
    const double width = x[j + 1] - x[j];
    // A segment of zero width (two samples at the target's time) takes its first sample.
    if (width > 0.0) {
      out->push_back(value(j, t - x[j], width));
    } else {
      out->push_back(value(j, 0.0, 1.0));
    }
  }
  return static_cast<int>(out->size());
}

int SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

double InterpolateLinear(double a, double b, double offset, double width) { return a + (b - a) * offset / width; }

int LinearInterpolator(const std::vector<double>& sampleTimes, const std::vector<double>& sampleValues,
                       const std::vector<double>& targetTimes, std::vector<double>* out) {
  return SearchSegments(sampleTimes, targetTimes, out, [&](std::size_t j, double offset, double width) {
    return InterpolateLinear(sampleValues[j], sampleValues[j + 1], offset, width);
  });
}

int IntegerInterpolator(const std::vector<double>& sampleTimes, const std::vector<int>& sampleValues,
                        const std::vector<double>& targetTimes, std::vector<int>* out) {
  return SearchSegments(sampleTimes, targetTimes, out, [&](std::size_t j, double offset, double width) {
    const double difference = static_cast<double>(sampleValues[j + 1]) - static_cast<double>(sampleValues[j]);
    // Half up on both sides of zero: -2.5 becomes -2, -2.6 becomes -3.
    return SaturateToInt(std::floor(difference * offset / width + static_cast<double>(sampleValues[j]) + 0.5));
  });
}

int TextInterpolator(const std::vector<double>& sampleTimes, const std::vector<std::string>& sampleValues,
                     const std::vector<double>& targetTimes, std::vector<std::string>* out) {
  return SearchSegments(sampleTimes, targetTimes, out, [&](std::size_t j, double, double) {
    return sampleValues[j] == sampleValues[j + 1] ? sampleValues[j] : std::string(kNoDataText);
  });
}

int AngleInterpolator(const std::vector<double>& sampleTimes, const std::vector<double>& sampleValues,
                      const std::vector<double>& targetTimes, std::vector<double>* out) {
  return SearchSegments(sampleTimes, targetTimes, out, [&](std::size_t j, double offset, double width) {
    return InterpolateAngle(sampleValues[j], sampleValues[j + 1], offset / width);
  });
}

double InterpolateAngle(double a, double b, double f) {
  if (f == 0.0) return a;
  if (b == a || f == 1.0) return b;
  const double ra = a * kDegreesToRadians;
  const double rb = b * kDegreesToRadians;
  double x = 0.0;
  double y = 0.0;
  Slerp(std::cos(ra), std::sin(ra), std::cos(rb), std::sin(rb), f, &x, &y);
  return std::atan2(y, x) / kDegreesToRadians;
}

void Slerp(double p0x, double p0y, double p1x, double p1y, double f, double* x, double* y) {
  // Rounding can push the dot product of nearly equal unit vectors past 1, where acos has no value.
  const double cosine = std::max(-1.0, std::min(1.0, p0x * p1x + p0y * p1y));
  const double theta = std::acos(cosine);
  if (theta != 0.0) {
    const double s = std::sin(theta);
    const double w0 = std::sin((1.0 - f) * theta) / s;
    const double w1 = std::sin(f * theta) / s;
    *x = p0x * w0 + p1x * w1;
    *y = p0y * w0 + p1y * w1;
  } else {
    *x = p0x * (1.0 - f) + p1x;
    *y = p0y * (1.0 - f) + p1y;
  }
}

double NormalizeAngle(int type, double degrees) {
  if (type != 3 && type != 4) return degrees;
  // Bring far-off values near the range first, so that the loops below stay short; values within
  // a million degrees take the loops alone, which keeps 720 -> 360 for the 0..360 type.
  if (std::fabs(degrees) > 1e6) degrees = std::fmod(degrees, 360.0);
  if (type == 3) {
    while (degrees > 180.0) degrees -= 360.0;
    while (degrees < -180.0) degrees += 360.0;
  } else {
    while (degrees > 360.0) degrees -= 360.0;
    while (degrees < 0.0) degrees += 360.0;
  }
  return degrees;
}
