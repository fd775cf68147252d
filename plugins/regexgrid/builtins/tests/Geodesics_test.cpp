#include "Geodesics.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <random>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;
const double kRad = kPi / 180.0;
const double kWgs84A = 6378137.0;
const double kWgs84F = 1.0 / 298.257223563;

double Dms(int degrees, int minutes, double seconds) {
  double value = std::abs(degrees) + minutes / 60.0 + seconds / 3600.0;
  return (degrees < 0 ? -value : value) * kRad;
}

double Dms(const char* sign, int degrees, int minutes, double seconds) {
  return (sign[0] == '-' ? -1.0 : 1.0) * Dms(degrees, minutes, seconds);
}

// Difference of two angles in radians, brought into (-pi, pi].
double AngleDiff(double a, double b) {
  double d = std::fmod(a - b, 2.0 * kPi);
  if (d > kPi) d -= 2.0 * kPi;
  if (d <= -kPi) d += 2.0 * kPi;
  return d;
}

// Vincenty's own test lines (Survey Review 1975), with his published distances and the azimuths
// at both ends (alpha2 as he gives it: the direction of the line produced beyond P2).
struct PublishedLine {
  const char* name;
  double a, inverseFlattening;
  double lat1, lat2, dlon;
  double alpha1, alpha2;
  double s;
};

const PublishedLine kLines[] = {
    {"a_Bessel", 6377397.155, 299.1528128, Dms(55, 45, 0.0), Dms("-", 33, 26, 0.0), Dms(108, 13, 0.0),
     Dms(96, 36, 8.79960), Dms(137, 52, 22.01454), 14110526.170},
    {"b_International", 6378388.0, 297.0, Dms(37, 19, 54.95367), Dms(26, 7, 42.83946),
     Dms(41, 28, 35.50729), Dms(95, 27, 59.63089), Dms(118, 5, 58.96161), 4085966.703},
    {"c_International", 6378388.0, 297.0, Dms(35, 16, 11.24862), Dms(67, 22, 14.77638),
     Dms(137, 47, 28.31435), Dms(15, 44, 23.74850), Dms(144, 55, 39.92147), 8084823.839},
    {"d_International", 6378388.0, 297.0, Dms(1, 0, 0.0), Dms("-", 0, 59, 53.83076),
     Dms(179, 17, 48.02997), Dms(89, 0, 0.0), Dms(91, 0, 6.11733), 19960000.000},
    {"e_International", 6378388.0, 297.0, Dms(1, 0, 0.0), Dms(1, 1, 15.18952), Dms(179, 46, 17.84244),
     Dms(4, 59, 59.99995), Dms(174, 59, 59.88481), 19780006.558},
};

// The published end points carry 1e-5 arc seconds (0.3 mm on the ground each), so the published
// distances and azimuths are reproduced to that rounding only: to a millimetre and 2e-3 arc
// seconds (the two nearly antipodal lines d and e are the most sensitive). The same lines solved
// by GeographicLib agree with ours to 0.2 mm.
const double kArcTolerance = 2e-3 / 3600.0 * kRad;
const double kDistanceTolerance = 1e-3;
const double kReferenceTolerance = 2e-4;

class PublishedLines : public testing::TestWithParam<PublishedLine> {};

TEST_P(PublishedLines, InverseGivesTheDistanceAndBothAzimuths) {
  const PublishedLine& line = GetParam();
  double s = 0, faz = 0, baz = 0;
  EXPECT_TRUE(vincenty_inverse(line.a, 1.0 / line.inverseFlattening, line.lat1, 0.3, line.lat2,
                               0.3 + line.dlon, s, faz, baz));
  EXPECT_NEAR(s, line.s, kDistanceTolerance);
  GeographicLib::Geodesic reference(line.a, 1.0 / line.inverseFlattening);
  double sRef, azi1, azi2;
  reference.Inverse(line.lat1 / kRad, 0.3 / kRad, line.lat2 / kRad, (0.3 + line.dlon) / kRad, sRef,
                    azi1, azi2);
  EXPECT_NEAR(s, sRef, kReferenceTolerance);
  EXPECT_NEAR(AngleDiff(faz, line.alpha1), 0.0, kArcTolerance);
  EXPECT_NEAR(AngleDiff(baz, line.alpha2 + kPi), 0.0, kArcTolerance);
  EXPECT_GT(baz, 0.0);
  EXPECT_LE(baz, 2.0 * kPi);
}

TEST_P(PublishedLines, DirectReachesTheSecondPoint) {
  const PublishedLine& line = GetParam();
  double lat2 = 0, lon2 = 0, baz = 0;
  EXPECT_TRUE(vincenty_direct(line.a, 1.0 / line.inverseFlattening, line.lat1, -0.2, line.alpha1,
                              line.s, lat2, lon2, baz));
  // On the ground, in metres.
  EXPECT_NEAR((lat2 - line.lat2) * line.a, 0.0, kDistanceTolerance);
  EXPECT_NEAR(AngleDiff(lon2, -0.2 + line.dlon) * line.a * std::cos(line.lat2), 0.0, kDistanceTolerance);
  EXPECT_NEAR(AngleDiff(baz, line.alpha2 + kPi), 0.0, kArcTolerance);
}

INSTANTIATE_TEST_SUITE_P(Vincenty1975, PublishedLines, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<PublishedLine>& info) {
                           return std::string(info.param.name);
                         });

TEST(VincentyInverse, IdenticalPointsAreZeroApartAndEndAtOnce) {
  const double points[][2] = {{0.0, 0.0}, {0.7, -2.1}, {-1.2, 3.0}, {1e-9, 1e-9}};
  for (const auto& p : points) {
    double s = -1, faz = 0, baz = 0;
    EXPECT_TRUE(vincenty_inverse(kWgs84A, kWgs84F, p[0], p[1], p[0], p[1], s, faz, baz));
    EXPECT_EQ(s, 0.0);
  }
}

// Points a few ulps apart make the terms of the iteration 0/0; the distance must still be
// (nearly) 0 and finite, not NaN.
TEST(VincentyInverse, PointsApartOnlyInTheLastBitsAreZeroApart) {
  const double lat = 54.00004 * kRad, lon = 10.0 * kRad;
  for (double dlat : {0.0, 1e-16, 5e-16}) {
    for (double dlon : {0.0, 1e-16}) {
      double s = -1, faz = 0, baz = 0;
      vincenty_inverse(kWgs84A, kWgs84F, lat, lon, lat + dlat, lon + dlon, s, faz, baz);
      EXPECT_TRUE(std::isfinite(s) && std::isfinite(faz) && std::isfinite(baz)) << dlat << " " << dlon;
      EXPECT_LT(std::fabs(s), 1e-6) << dlat << " " << dlon;
    }
  }
  // The end of a direct step against the point it was aimed at (a due-north step on a meridian).
  const double degree = 3.14159265358979 / 180.0;  // as the layback converts
  const double near = 54.0 * degree, far = 54.00002 * degree, east = 10.0 * degree;
  double s = 0, faz = 0, baz = 0, lat2 = 0, lon2 = 0;
  vincenty_inverse(kWgs84A, kWgs84F, near, east, far, east, s, faz, baz);
  vincenty_direct(kWgs84A, kWgs84F, near, east, 0.0, std::fabs(std::cos(faz)) * s, lat2, lon2, baz);
  vincenty_inverse(kWgs84A, kWgs84F, lat2, lon2, far, east, s, faz, baz);
  EXPECT_TRUE(std::isfinite(s) && std::isfinite(faz) && std::isfinite(baz));
  EXPECT_LT(std::fabs(s), 1e-6);
}

// Nearly antipodal points where the longitude iteration does not settle: the call still ends, at
// the step limit, with finite figures.
TEST(VincentyInverse, NearlyAntipodalPointsEndAtTheStepLimit) {
  double s = 0, faz = 0, baz = 0;
  EXPECT_FALSE(vincenty_inverse(kWgs84A, kWgs84F, 0.0, 0.0, 0.5 * kRad, 179.7 * kRad, s, faz, baz));
  EXPECT_TRUE(std::isfinite(s));
  EXPECT_TRUE(std::isfinite(faz));
  EXPECT_TRUE(std::isfinite(baz));
}

// Random lines on WGS84 against GeographicLib's geodesics (Karney 2013, accurate to nanometres).
TEST(VincentyAgainstGeographicLib, RandomLinesAgreeToADecimillimetre) {
  const GeographicLib::Geodesic& reference = GeographicLib::Geodesic::WGS84();
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int lines = 0;
  for (int i = 0; i < 3000; ++i) {
    double lat1 = std::asin(2.0 * unit(random) - 1.0) / kRad;
    double lon1 = 360.0 * unit(random) - 180.0;
    double lat2, lon2;
    if (i % 3 == 0) {
      // Short survey lines: a few metres to some kilometres.
      lat2 = lat1 + (unit(random) - 0.5) * 0.05;
      lon2 = lon1 + (unit(random) - 0.5) * 0.05;
      if (std::fabs(lat2) > 89.9) continue;
    } else {
      lat2 = std::asin(2.0 * unit(random) - 1.0) / kRad;
      lon2 = 360.0 * unit(random) - 180.0;
    }
    double sRef, azi1, azi2;
    reference.Inverse(lat1, lon1, lat2, lon2, sRef, azi1, azi2);
    double s, faz, baz;
    bool converged = vincenty_inverse(kWgs84A, kWgs84F, lat1 * kRad, lon1 * kRad, lat2 * kRad,
                                      lon2 * kRad, s, faz, baz);
    if (!converged) continue;  // only nearly antipodal lines (the next test)
    ++lines;
    ASSERT_NEAR(s, sRef, 1e-4) << lat1 << " " << lon1 << " " << lat2 << " " << lon2;
    // Azimuths to a nanoradian unless the line runs (nearly) through a pole.
    ASSERT_NEAR(AngleDiff(faz, azi1 * kRad), 0.0, 1e-9 + 1e-3 / (sRef * std::cos(lat1 * kRad)));
    ASSERT_NEAR(AngleDiff(baz, azi2 * kRad + kPi), 0.0, 1e-9 + 1e-3 / (sRef * std::cos(lat2 * kRad)));

    double lat3, lon3, baz3;
    ASSERT_TRUE(vincenty_direct(kWgs84A, kWgs84F, lat1 * kRad, lon1 * kRad, azi1 * kRad, sRef, lat3,
                                lon3, baz3));
    double latRef, lonRef, aziRef;
    reference.Direct(lat1, lon1, azi1, sRef, latRef, lonRef, aziRef);
    // 2e-11 rad is some 0.13 mm on the ground.
    ASSERT_NEAR(lat3, latRef * kRad, 2e-11);
    ASSERT_NEAR(AngleDiff(lon3, lonRef * kRad) * std::cos(latRef * kRad), 0.0, 2e-11);
  }
  EXPECT_GT(lines, 2900);
}

// Lines whose far end lies within 1.5 degrees of the antipode of the start: every call ends with
// finite figures; where the iteration settles the distance is right, and where it does not (within
// about a degree of the antipode) the call says so.
TEST(VincentyAgainstGeographicLib, NearlyAntipodalLinesEnd) {
  const GeographicLib::Geodesic& reference = GeographicLib::Geodesic::WGS84();
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int settled = 0, unsettled = 0;
  for (int i = 0; i < 1000; ++i) {
    double lat1 = (unit(random) - 0.5) * 20.0;
    double lon1 = 360.0 * unit(random) - 180.0;
    double lat2 = -lat1 + (unit(random) - 0.5) * 3.0;
    double lon2 = lon1 + 180.0 + (unit(random) - 0.5) * 3.0;
    double sRef, azi1, azi2;
    reference.Inverse(lat1, lon1, lat2, lon2, sRef, azi1, azi2);
    double s, faz, baz;
    bool converged = vincenty_inverse(kWgs84A, kWgs84F, lat1 * kRad, lon1 * kRad, lat2 * kRad,
                                      lon2 * kRad, s, faz, baz);
    if (converged) {
      ++settled;
      EXPECT_NEAR(s, sRef, 1e-4) << lat1 << " " << lon1 << " " << lat2 << " " << lon2;
    } else {
      ++unsettled;
    }
    EXPECT_TRUE(std::isfinite(s) && std::isfinite(faz) && std::isfinite(baz));
  }
  EXPECT_GT(settled, 0);
  EXPECT_GT(unsettled, 0);
}

}  // namespace
