/*
 * Tests the layback computation. Vessel tracks are built with GeographicLib's WGS84 geodesics and
 * fed to int_ComputeLayBack through Tow, which wires the input and output lists as pointers. Every
 * body and sensor position that comes back is compared, to a millimetre, with positions that
 * Expected works out record by record for the track or the heading method. The helper routines are
 * also tested directly: duplicate fixes, linear fill, depth and height correction, spline
 * smoothing and size checks. A parameterised table checks the exact text of each failure.
 */
#include "Layback.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// One shared WGS84 geodesic for every helper; latitudes and longitudes are in degrees, distances
// in metres.
const GeographicLib::Geodesic& Wgs84() { return GeographicLib::Geodesic::WGS84(); }

// Latitude first, as GeographicLib takes it, while the lists handed to the layback put longitude
// first.
struct LatLon {
  double lat, lon;
};

// The point that lies distance metres from from, leaving at azimuth degrees. When azimuthThere is
// given it receives the forward azimuth at the end point, so a heading taken from it points in the
// direction of travel.
LatLon Along(const LatLon& from, double azimuth, double distance, double* azimuthThere = nullptr) {
  LatLon to{0, 0};
  double azi2 = 0;
  Wgs84().Direct(from.lat, from.lon, azimuth, distance, to.lat, to.lon, azi2);
  if (azimuthThere) *azimuthThere = azi2;
  return to;
}

// Geodesic distance in metres, used as the error of a computed position against its expected one.
double Apart(const LatLon& p, const LatLon& q) {
  double s = 0;
  Wgs84().Inverse(p.lat, p.lon, q.lat, q.lon, s);
  return s;
}

// A vessel track in degrees, with headings.
struct Track {
  // Parallel lists indexed by record. lon and lat become the first two layback inputs and heading
  // the fifth.
  std::vector<double> lon, lat, heading;
  LatLon At(std::size_t i) const { return LatLon{lat[i], lon[i]}; }
  void Add(const LatLon& p, double h = 0.0) {
    lon.push_back(p.lon);
    lat.push_back(p.lat);
    heading.push_back(h);
  }
};

const LatLon kStart{54.3171, 10.1392};

// n fixes step metres apart along a geodesic with the given azimuth.
Track Straight(int n, double step, double azimuth) {
  Track t;
  for (int i = 0; i < n; ++i) {
    double azi = 0;
    // Each fix is measured from kStart rather than from the previous fix, so the whole track is
    // one geodesic and fix i lies exactly i*step metres along it. Its heading is the geodesic's
    // azimuth at that fix.
    LatLon p = Along(kStart, azimuth, i * step, &azi);
    t.Add(p, azi);
  }
  return t;
}

// A turn: n fixes on a circle of the given radius, step metres apart, clockwise.
Track Turning(int n, double step, double radius) {
  Track t;
  // The centre lies radius metres east of kStart, so fix 0, at bearing 270 from the centre, is
  // kStart itself.
  LatLon centre = Along(kStart, 90.0, radius);
  for (int i = 0; i < n; ++i) {
    // step/radius is the turn per fix in radians; for example, 3 m on a 150 m radius turns 1.146
    // degrees per fix. The bearing grows, so the fixes run clockwise, and bearing+90 is the
    // tangent heading.
    double bearing = 270.0 + i * step / radius * 180.0 / M_PI;  // from the centre
    t.Add(Along(centre, bearing, radius), std::fmod(bearing + 90.0, 360.0));
  }
  return t;
}

struct Result {
  int status = 0;
  std::string message;
  std::vector<std::vector<double>> outputs;
  // Output lists come in pairs, longitude then latitude: pair 0 is the body and pair k the k-th
  // sensor.
  std::vector<LatLon> Positions(std::size_t pair) const {
    std::vector<LatLon> p;
    for (std::size_t i = 0; i < outputs[2 * pair].size(); ++i) p.push_back({outputs[2 * pair + 1][i], outputs[2 * pair][i]});
    return p;
  }
};

// Passes copies of the inputs and outputCount empty output lists, plus one zero time per record of
// the first input. message is seeded with text, and the straight-track test expects it to be empty
// afterwards.
Result Tow(const std::map<std::string, std::string>& parameters, std::vector<std::vector<double>> inputs,
           std::size_t outputCount = 2) {
  Result r;
  r.outputs.assign(outputCount, {});
  std::vector<std::vector<double>*> in, out;
  for (auto& list : inputs) in.push_back(&list);
  for (auto& list : r.outputs) out.push_back(&list);
  std::vector<double> times(inputs.empty() ? 0 : inputs[0].size(), 0.0);
  r.message = "left over";
  r.status = int_ComputeLayBack(parameters, &in, &out, &times, &r.message);
  return r;
}

std::vector<double> Constant(std::size_t n, double v) { return std::vector<double>(n, v); }

// The towing rules worked out with GeographicLib's geodesics: the expected body and sensor
// positions of a track, for the track method or (headings given) the heading method.
struct Sensor {
  double x, y;
};

// Replays the towing rules with geodesics. The first body position lies layback[0] metres astern
// of the first fix, astern being the mean of the directions seen from the records near the start.
// After that, each record either pulls the body toward the vessel or leaves it and the sensors
// where they were.
std::vector<std::vector<LatLon>> Expected(const Track& t, const std::vector<double>& layback,
                                          const std::vector<Sensor>& sensors, bool byHeading,
                                          double initialDistance = 5.0) {
  const std::size_t n = t.lon.size();
  // pos[0] holds the body and pos[1+j] sensor j, one entry per record.
  std::vector<std::vector<LatLon>> pos(1 + sensors.size(), std::vector<LatLon>(n));
  auto place = [&](std::size_t i, const LatLon& body, const LatLon& origin, double forward) {
    pos[0][i] = body;
    for (std::size_t j = 0; j < sensors.size(); ++j) {
      // x is metres to the right and y metres ahead, so atan2(x, y) is the bearing off the forward
      // direction; {0,-2} gives 180, which is 2 m astern.
      double bearing = std::atan2(sensors[j].x, sensors[j].y) * 180.0 / M_PI;
      pos[1 + j][i] = Along(origin, forward + bearing, std::hypot(sensors[j].x, sensors[j].y));
    }
  };
  // Unit vectors are summed rather than angles, so directions on either side of north average
  // correctly.
  double sx = 0, sy = 0;
  for (std::size_t k = 1; k < n; ++k) {
    double s, azi1, azi2;
    Wgs84().Inverse(t.lat[0], t.lon[0], t.lat[k], t.lon[k], s, azi1, azi2);
    // In the track method, azi2 is the azimuth at record k pointing away from record 0, so
    // azi2+180 looks back toward the start. In the heading method the heading points ahead.
    double direction = byHeading ? t.heading[k] : azi2 + 180.0;
    if (byHeading || s > 0) {  // a record on top of the first has no direction back to it
      sx += std::sin(direction * M_PI / 180.0);
      sy += std::cos(direction * M_PI / 180.0);
    }
    // The sum ends with the first record at least initialDistance from record 0, that record
    // included. With the default 5 m and 2.5 m steps, records 1 and 2 count.
    if (s >= initialDistance) break;
  }
  // Summed headings point ahead, so 180 turns the mean astern.
  double astern = std::atan2(sx, sy) * 180.0 / M_PI + (byHeading ? 180.0 : 0.0);
  double azi = 0;
  // azi is the azimuth at the body continuing away from the fix, so azi+180 faces the vessel and
  // is the forward direction for the sensors.
  LatLon body = Along(t.At(0), astern, layback[0], &azi);
  place(0, body, body, azi + 180.0);
  for (std::size_t i = 1; i < n; ++i) {
    // A cable longer than the way back leaves the body and all sensors where they were at the
    // previous record.
    auto stay = [&] {
      for (auto& p : pos) p[i] = p[i - 1];
    };
    if (!byHeading) {
      double d, azi1, azi2;
      // d is the distance from the previous body to this fix. azi2 is the azimuth at the fix
      // pointing away from the body, so azi2+180 leads back toward it.
      Wgs84().Inverse(pos[0][i - 1].lat, pos[0][i - 1].lon, t.lat[i], t.lon[i], d, azi1, azi2);
      if (layback[i] > d) {
        stay();
        continue;
      }
      // The body is pulled along the line toward the fix and ends layback metres short of it.
      body = Along(t.At(i), azi2 + 180.0, layback[i], &azi);
      place(i, body, body, azi + 180.0);
    } else {
      double s, alpha, azi2;
      // alpha is the course out of the previous fix. A zero step has no course, so the positions
      // stay.
      Wgs84().Inverse(t.lat[i - 1], t.lon[i - 1], t.lat[i], t.lon[i], s, alpha, azi2);
      if (!(s > 0)) {
        stay();
        continue;
      }
      // The step is projected onto the previous heading; a 2 m step 8 degrees off the heading
      // gives 1.98 m along it. e and beta below are the sideways offset that remains from p to the
      // fix.
      double along = std::fabs(std::cos((alpha - t.heading[i - 1]) * M_PI / 180.0)) * s;
      LatLon p = Along(t.At(i - 1), t.heading[i - 1], along);
      double e, beta, unused;
      Wgs84().Inverse(p.lat, p.lon, t.lat[i], t.lon[i], e, beta, unused);
      double d, gamma, delta;
      // gamma is the azimuth at the previous body toward p and serves as forward for the sensors.
      // delta is the azimuth at p, so delta+180 points back toward the body.
      Wgs84().Inverse(pos[0][i - 1].lat, pos[0][i - 1].lon, p.lat, p.lon, d, gamma, delta);
      if (layback[i] > d) {
        stay();
        continue;
      }
      // q lies layback metres behind p. The body is q shifted sideways by e along beta, while the
      // sensors are placed from q itself.
      LatLon q = Along(p, delta + 180.0, layback[i]);
      place(i, Along(q, beta, e), q, gamma);
    }
  }
  return pos;
}

// Every position of every output pair within a millimetre of the expected one.
void ExpectPositions(const Result& r, const std::vector<std::vector<LatLon>>& expected) {
  ASSERT_EQ(r.status, 0) << r.message;
  // Each expected list is one output pair, so there must be twice as many output lists.
  ASSERT_EQ(r.outputs.size() / 2, expected.size());
  for (std::size_t pair = 0; pair < expected.size(); ++pair) {
    std::vector<LatLon> got = r.Positions(pair);
    ASSERT_EQ(got.size(), expected[pair].size());
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_LT(Apart(got[i], expected[pair][i]), 1e-3) << "pair " << pair << " record " << i;
  }
}

// Fix i lies 2.5*i m along the course and the cable is 30 m, so body i lies at 2.5*i-30 m. That is
// behind kStart for the first twelve records.
TEST(Layback, StraightTrackPutsTheBodyOnTheTrackLaybackMetresBehind) {
  Track t = Straight(40, 2.5, 37.0);
  Result r = Tow({}, {t.lon, t.lat, Constant(40, 30.0)});
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.message, "");
  std::vector<LatLon> body = r.Positions(0);
  for (std::size_t i = 0; i < body.size(); ++i)
    ASSERT_LT(Apart(body[i], Along(kStart, 37.0, 2.5 * i - 30.0)), 1e-3) << i;
}

// Heading along the course, or a smoothed straight track: still exactly on the track.
TEST(Layback, HeadingAlongTheCourseAndSmoothingKeepTheBodyOnAStraightTrack) {
  Track t = Straight(30, 2.0, 300.0);
  const std::map<std::string, std::string> cases[] = {
      {{"use_heading", "1"}}, {{"spline_smooth", "0.2"}}, {{"use_heading", "1"}, {"use_depth", "1"}}};
  for (const auto& parameters : cases) {
    // Every case passes depth 10 m and heading inputs, but only use_depth reads the depth, so the
    // smoothing case keeps the full 26 m.
    Result r = Tow(parameters, {t.lon, t.lat, Constant(30, 26.0), Constant(30, 10.0), t.heading});
    ASSERT_EQ(r.status, 0) << r.message;
    const double cable = parameters.count("use_depth") ? 24.0 : 26.0;  // sqrt(26^2 - 10^2)
    std::vector<LatLon> body = r.Positions(0);
    for (std::size_t i = 0; i < body.size(); ++i)
      ASSERT_LT(Apart(body[i], Along(kStart, 300.0, 2.0 * i - cable)), 1e-3) << i << " " << parameters.begin()->first;
  }
}

// Due north on a meridian with the heading due north: each along-heading step lands on the next fix
// to the last bits, and the sideways step between the two must come out 0, not NaN.
TEST(Layback, HeadingExactlyAlongAMeridian) {
  // Fixes are 0.00002 degrees, about 2.2 m, apart. With initial_distance 1 the starting direction
  // comes from record 1 alone, and every body must stay on the 10 degree meridian to 1e-12
  // degrees.
  std::vector<double> lon(6, 10.0), lat, heading(6, 0.0);
  for (int i = 0; i < 6; ++i) lat.push_back(54.0 + 0.00002 * i);
  Result r = Tow({{"use_heading", "1"}, {"initial_distance", "1"}}, {lon, lat, Constant(6, 20.0), Constant(6, 0.0), heading});
  ASSERT_EQ(r.status, 0) << r.message;
  std::vector<LatLon> body = r.Positions(0);
  for (std::size_t i = 0; i < body.size(); ++i) {
    double s = 0, azi1 = 0, azi2 = 0;
    Wgs84().Inverse(body[i].lat, body[i].lon, lat[i], lon[i], s, azi1, azi2);
    EXPECT_NEAR(s, 20.0, 1e-3) << i;
    EXPECT_NEAR(body[i].lon, 10.0, 1e-12) << i;
  }
}

TEST(Layback, TurningTrackFollowsTheVessel) {
  // 120 fixes 3 m apart cover 360 m, about 0.38 of the 942 m circle, while the cable grows 0.1 m
  // per record from 40 m.
  Track t = Turning(120, 3.0, 150.0);
  std::vector<double> cable(120);
  for (std::size_t i = 0; i < cable.size(); ++i) cable[i] = 40.0 + 0.1 * i;
  // sensor_behind sorts before sensor_right by bytes, so the expected sensors are listed in that
  // order.
  ExpectPositions(Tow({{"sensor_right", "3,0"}, {"sensor_behind", "0,-2"}}, {t.lon, t.lat, cable}, 6),
                  Expected(t, cable, {{0, -2}, {3, 0}}, false));
}

TEST(Layback, BodyStaysWhileTheCableIsLongerThanTheWayToTheVessel) {
  Track t = Straight(20, 2.0, 0.0);
  // The vessel reverses over its own wake toward the body. At record 20 the way back is 23 m, less
  // than the 25 m cable, so the body stays, as the checks on records 20 and 21 show.
  for (int i = 1; i <= 15; ++i) t.Add(Along(t.At(19), 180.0, 2.0 * i));  // back over the body
  Result r = Tow({}, {t.lon, t.lat, Constant(t.lon.size(), 25.0)});
  ExpectPositions(r, Expected(t, Constant(t.lon.size(), 25.0), {}, false));
  EXPECT_EQ(r.outputs[1][21], r.outputs[1][20]);
  EXPECT_EQ(r.outputs[0][21], r.outputs[0][20]);
}

TEST(Layback, HeadingMethodAppliesTheSidewaysStepToTheBody) {
  // Crabbing: the vessel heads 8 degrees east of its northward track, then turns.
  Track t = Straight(30, 2.0, 0.0);
  for (double& h : t.heading) h = 8.0;
  // Each further fix turns the course 1.5 degrees more, and the heading stays 8 degrees right of
  // the course.
  for (int i = 1; i < 60; ++i) t.Add(Along(t.At(t.lon.size() - 1), 1.5 * i, 2.5), 8.0 + 1.5 * i);
  std::vector<double> cable = Constant(t.lon.size(), 35.0);
  std::vector<double> depth = Constant(t.lon.size(), 0.0);
  // sensor1 at -1.5,0.5 lies 1.5 m left and 0.5 m ahead, and four outputs hold the body and that
  // sensor.
  ExpectPositions(Tow({{"use_heading", "1"}, {"sensor1", "-1.5,0.5"}}, {t.lon, t.lat, cable, depth, t.heading}, 4),
                  Expected(t, cable, {{-1.5, 0.5}}, true));
}

TEST(Layback, RecordBackOnTheFirstAddsNoDirection) {
  // Record 2 lies on record 0, so it has no direction back and is left out of the starting sum.
  // Records 1 (2 m) and 3 (3 m) are inside 5 m, so the sum runs on to record 4, 6 m east.
  Track t;
  t.Add(kStart);
  t.Add(Along(kStart, 0.0, 2.0));
  t.Add(kStart);
  for (int i = 1; i < 8; ++i) t.Add(Along(kStart, 90.0, 3.0 * i));
  ExpectPositions(Tow({}, {t.lon, t.lat, Constant(10, 4.0)}), Expected(t, Constant(10, 4.0), {}, false));
}

TEST(Layback, SensorPairsFollowInByteOrderOfTheirNames) {
  Track t = Straight(12, 3.0, 120.0);
  // "sensor10" sorts before "sensor2" by bytes, so pair 1 is the 4,0 sensor and pair 2 the 0,-2
  // one; the seventh output list is spare.
  Result r = Tow({{"sensor2", "0,-2"}, {"sensor10", "4,0"}}, {t.lon, t.lat, Constant(12, 20.0)}, 7);
  ExpectPositions(Result{r.status, r.message, {r.outputs.begin(), r.outputs.begin() + 6}},
                  Expected(t, Constant(12, 20.0), {{4, 0}, {0, -2}}, false));
  EXPECT_TRUE(r.outputs[6].empty());  // a further output list stays empty
  // "0,-2": 2 m further behind on the track.
  EXPECT_NEAR(Apart(r.Positions(2)[11], Along(kStart, 120.0, 33.0 - 22.0)), 0.0, 1e-3);
}

TEST(Layback, CableIsReducedByDepthTowHeightAndGpsOffset) {
  Track t = Straight(15, 3.0, 200.0);
  // sqrt(50^2 - (28 + 2)^2) + 1.5 = 41.5
  Result r = Tow({{"use_depth", "1"}, {"tow_height", "-2"}, {"gps_offset", "1.5"}},
                 {t.lon, t.lat, Constant(15, 50.0), Constant(15, 28.0)});
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_LT(Apart(r.Positions(0)[14], Along(kStart, 200.0, 42.0 - 41.5)), 1e-3);
  // Height only: sqrt(25^2 - 7^2) = 24.
  r = Tow({{"tow_height", "7"}}, {t.lon, t.lat, Constant(15, 25.0)});
  EXPECT_LT(Apart(r.Positions(0)[14], Along(kStart, 200.0, 42.0 - 24.0)), 1e-3);
}

TEST(Layback, FlatOfTheDefaultEllipsoidGivesTheDefault) {
  // flat is an inverse flattening and a_axis is in metres. Naming the default ellipsoid this way
  // must give bit-identical outputs.
  Track t = Turning(30, 3.0, 80.0);
  Result byDefault = Tow({}, {t.lon, t.lat, Constant(30, 20.0)});
  Result named = Tow({{"flat", "298.257223563"}, {"a_axis", "6378137"}}, {t.lon, t.lat, Constant(30, 20.0)});
  EXPECT_EQ(named.outputs, byDefault.outputs);
  // Another ellipsoid moves the result.
  Result other = Tow({{"flat", "297"}, {"a_axis", "6378388"}}, {t.lon, t.lat, Constant(30, 20.0)});
  EXPECT_NE(other.outputs, byDefault.outputs);
}

TEST(Layback, RepeatedFixesAreSpreadBeforeTowing) {
  // A fix repeated three times, then a new one: the repeats move to 1/4, 2/4 and 3/4 of the way.
  Track t = Straight(10, 4.0, 90.0);
  Track repeated;
  for (int i = 0; i < 10; ++i) {
    repeated.Add(t.At(i));
    if (i == 5)
      for (int k = 0; k < 3; ++k) repeated.Add(t.At(5));
  }
  std::vector<double> lon = repeated.lon, lat = repeated.lat;
  // The tow must succeed with the repeats present. The spreading itself is checked by calling
  // smooth_duplicate_positions on copies of the lists.
  Result r = Tow({}, {lon, lat, Constant(lon.size(), 10.0)});
  ASSERT_EQ(r.status, 0) << r.message;
  std::string message;
  EXPECT_EQ(smooth_duplicate_positions(message, lon, lat), 0);
  for (int k = 1; k <= 3; ++k) {
    // Indices 6, 7 and 8 repeat index 5, and index 9 is the next new fix. Four gaps share that
    // way, so repeat k moves k/4 of it.
    EXPECT_DOUBLE_EQ(lon[5 + k], t.lon[5] + (t.lon[6] - t.lon[5]) * k / 4.0);
    EXPECT_DOUBLE_EQ(lat[5 + k], t.lat[5] + (t.lat[6] - t.lat[5]) * k / 4.0);
  }
}

TEST(SmoothDuplicatePositions, RepeatsAtTheEndStayAndBadListsAreRefused) {
  // The run of repeats reaches the end of the lists, with no later fix to spread toward, so it is
  // kept and the call succeeds.
  std::vector<double> x{1, 2, 2, 2}, y{5, 6, 6, 6};
  std::string message;
  EXPECT_EQ(smooth_duplicate_positions(message, x, y), 0);
  EXPECT_EQ(x, (std::vector<double>{1, 2, 2, 2}));
  EXPECT_EQ(message, "");
  std::vector<double> one{1}, empty;
  EXPECT_EQ(smooth_duplicate_positions(message, one, y), -1);
  EXPECT_EQ(message, "Different X and Y size for smooth_duplicate_positions()!");
  std::vector<double> empty2;
  EXPECT_EQ(smooth_duplicate_positions(message, empty, empty2), -1);
  EXPECT_EQ(message, "Zero size for smooth_duplicate_positions()!");
}

TEST(FillLinearRun, FillsBetweenValidIndicesOnly) {
  // The values strictly between the two indices are replaced by a straight line from v[start] to
  // v[end]: 0 to 8 over four steps gives 2, 4 and 6, and v[5] is untouched.
  std::vector<double> v{0, 9, 9, 9, 8, 100};
  EXPECT_EQ(fill_linear_run(0, v, 4), 0);
  EXPECT_EQ(v, (std::vector<double>{0, 2, 4, 6, 8, 100}));
  std::vector<double> empty;
  struct Case {
    int start, end;
  };
  // Refused cases: a negative start, a start not before the end, and an end past the last index.
  // In each the list stays unchanged.
  for (Case c : {Case{-1, 3}, Case{3, 3}, Case{4, 2}, Case{2, 6}}) {
    std::vector<double> w = v;
    EXPECT_EQ(fill_linear_run(c.start, w, c.end), -1) << c.start << " " << c.end;
    EXPECT_EQ(w, v);
  }
  EXPECT_EQ(fill_linear_run(0, empty, 0), -1);
}

TEST(CorrectLayback, DepthAndHeightCases) {
  std::string message;
  std::vector<double> layback{50.0, 20.0};
  // A 50 m cable at 30 m depth becomes sqrt(50^2-30^2) = 40 m. A 20 m cable cannot reach 30 m, so
  // it is kept, and the call still returns 0.
  EXPECT_EQ(correct_layback_w_depth(layback, {30.0, 30.0}, 0.0, 0.0, message), 0);
  EXPECT_DOUBLE_EQ(layback[0], 40.0);
  EXPECT_DOUBLE_EQ(layback[1], 20.0);  // kept, and the message says why
  EXPECT_EQ(message, "correct_layback_w_depth: depth exceeds layback");
  message.clear();
  // A depth list of another length fails with -1.
  EXPECT_EQ(correct_layback_w_depth(layback, {1.0}, 0.0, 0.0, message), -1);
  EXPECT_EQ(message, "Different layback and depth vector sizes!");

  // A negative GPS offset comes off the cable first and is added back: sqrt(13^2 - 5^2) + 2.
  layback = {15.0, 4.0};
  message.clear();
  EXPECT_EQ(correct_layback_w_height(layback, -2.0, 5.0, message), 0);
  EXPECT_DOUBLE_EQ(layback[0], 14.0);
  // The 4 m cable, reduced to 2 m by the offset, cannot reach 5 m of height, so it stays at the
  // reduced 2 m rather than 4 m.
  EXPECT_DOUBLE_EQ(layback[1], 2.0);
  EXPECT_EQ(message, "correct_layback_w_height: height exceeds layback");
}

TEST(SplineSmoothXY, StraightTracksStayAndShortOnesAreLeftAlone) {
  // A straight, evenly spaced track comes back unchanged to 1e-12.
  std::vector<double> x{1, 2, 3, 4, 5, 6}, y{10, 8, 6, 4, 2, 0};
  std::vector<double> x0 = x, y0 = y;
  std::string message;
  EXPECT_EQ(spline_smooth_xy(x, y, 0.5f, message), 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(x[i], x0[i], 1e-12);
    EXPECT_NEAR(y[i], y0[i], 1e-12);
  }
  // Four points are left exactly as they were.
  std::vector<double> bumpy{0, 1, 0, 1}, other{0, 0, 0, 0};
  EXPECT_EQ(spline_smooth_xy(bumpy, other, 0.5f, message), 0);
  EXPECT_EQ(bumpy, (std::vector<double>{0, 1, 0, 1}));
  // A zig-zag is pulled toward its middle line.
  std::vector<double> zig{0, 1, 0, 1, 0, 1, 0}, flat(7, 0.0);
  EXPECT_EQ(spline_smooth_xy(zig, flat, 0.01f, message), 0);
  // 3/7 is the mean of the zig-zag, and with factor 0.01 every value must land within 0.2 of it.
  for (double v : zig) EXPECT_NEAR(v, 3.0 / 7.0, 0.2);
  EXPECT_EQ(message, "");
}

// One failure case. inputs says how many of the straight track's lists to pass, in the order lon,
// lat, 10 m cable, 30 m depth, heading. The case also gives the outputs to reserve, the number of
// records and the exact text expected.
struct MessageCase {
  const char* name;
  std::map<std::string, std::string> parameters;
  std::size_t inputs;
  std::size_t outputs;
  std::size_t records;
  const char* message;
};

class LaybackMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(LaybackMessages, FailsWithTheText) {
  const MessageCase& c = GetParam();
  Track t = Straight(static_cast<int>(c.records), 3.0, 45.0);
  std::vector<std::vector<double>> inputs{t.lon, t.lat, Constant(c.records, 10.0), Constant(c.records, 30.0),
                                          t.heading};
  // resize drops the later lists, so 3 inputs means lon, lat and cable only.
  inputs.resize(c.inputs);
  Result r = Tow(c.parameters, inputs, c.outputs);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.message, c.message);
}

// The 30 m depth always exceeds the 10 m cable, so DepthBelowCable fails in the depth correction.
// In NeverFarEnough, ten fixes 3 m apart end 27 m from the first and never reach 100 m. Each
// sensor needs two more output lists than the body's two.
const MessageCase kMessageCases[] = {
    {"TwoInputs", {}, 2, 2, 10, "Not enough data inputs (lat, lon, cable) for internal ComputeLayBack()"},
    {"OneOutput", {}, 3, 1, 10, "Not enough data outputs (layback_lon, layback_lat) for internal ComputeLayBack()"},
    {"DepthAndHeadingWithFour", {{"use_depth", "1"}, {"use_heading", "1"}}, 4, 2, 10,
     "Not enough data inputs (depth, heading) for internal ComputeLayBack()"},
    {"DepthWithThree", {{"use_depth", "1"}}, 3, 2, 10,
     "Not enough data inputs (depth or heading) for internal ComputeLayBack()"},
    {"HeadingWithThree", {{"use_heading", "2"}}, 3, 2, 10,
     "Not enough data inputs (depth or heading) for internal ComputeLayBack()"},
    // The heading is the fifth input: four are not enough either.
    {"HeadingWithFour", {{"use_heading", "1"}}, 4, 2, 10,
     "Not enough data inputs (depth or heading) for internal ComputeLayBack()"},
    {"DepthBelowCable", {{"use_depth", "1"}}, 4, 2, 10, "correct_layback_w_depth: depth exceeds layback"},
    {"OneRecord", {}, 3, 2, 1, "Simple layback: cannot estimate initial point"},
    {"NeverFarEnough", {{"initial_distance", "100"}}, 3, 2, 10, "Simple layback: cannot estimate initial point"},
    {"HeadingOneRecord", {{"use_heading", "1"}}, 5, 2, 1, "Heading layback: cannot estimate initial point"},
    {"SensorWithoutOutputs", {{"sensor", "1,1"}}, 3, 3, 10,
     "simple_layback_lat_lon: not enough output vectors reserved"},
    {"HeadingSensorWithoutOutputs", {{"use_heading", "1"}, {"sensorA", "1,1"}}, 5, 2, 10,
     "gyro_layback_lat_lon: not enough output vectors reserved"},
    {"ZeroFlattening", {{"flat", "0"}}, 3, 2, 10,
     "Not a positive \"a_axis\" or \"flat\" for internal ComputeLayBack()"},
    {"TextAxis", {{"a_axis", "WGS84"}}, 3, 2, 10,
     "Not a positive \"a_axis\" or \"flat\" for internal ComputeLayBack()"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LaybackMessages, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(LaybackMessages, PositioningRoutinesRefuseListsOfUnequalLength) {
  std::vector<double> a{1, 2, 3}, b{1, 2};
  std::vector<double> o0, o1;
  std::vector<std::vector<double>*> outputs{&o0, &o1};
  std::string message;
  // a and b differ in length, and each routine must refuse with its own text.
  EXPECT_EQ(simple_layback_lat_lon(outputs, message, 6378137.0, 1 / 298.257223563, 5.0, a, b, a, {}), -1);
  EXPECT_EQ(message, "simple_layback_lat_lon: size mismatch");
  EXPECT_EQ(gyro_layback_lat_lon(outputs, message, 6378137.0, 1 / 298.257223563, 5.0, a, a, a, {}, b), -1);
  EXPECT_EQ(message, "gyro_layback_lat_lon: size mismatch");
}

TEST(Layback, MalformedSensorOffsetReadsAsZero) {
  Track t = Straight(10, 3.0, 10.0);
  // "2" gives no y and "junk" is no number. The expected offsets {2,0} and {0,0} show that a
  // missing or unreadable part reads as 0.
  Result r = Tow({{"sensorX", "2"}, {"sensorY", "junk"}}, {t.lon, t.lat, Constant(10, 12.0)}, 6);
  ExpectPositions(r, Expected(t, Constant(10, 12.0), {{2, 0}, {0, 0}}, false));
}

}  // namespace

// A record with an input the method uses that is not a finite number gets no position (NaN, which
// the function block does not store); the others are placed as on the track without it.
TEST(Layback, RecordsWithAnInputThatIsNotFiniteArePassedOver) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  struct Case {
    std::map<std::string, std::string> parameters;
    std::size_t input, record;
    double value;
    bool skipped;
  };
  // Each case names the input (lon, lat, cable, depth, heading), the record, the value put there,
  // and whether that record must come out as NaN.
  const Case cases[] = {
      {{}, 0, 7, nan, true},
      {{}, 1, 0, -inf, true},
      {{}, 2, 12, inf, true},
      {{{"use_heading", "1"}}, 4, 9, nan, true},
      {{{"use_heading", "1"}}, 3, 9, nan, false},  // the depth is not used
      {{{"use_depth", "1"}}, 3, 20, nan, true},
      {{}, 4, 5, nan, false},                      // neither is the heading
  };
  for (const Case& c : cases) {
    Track t = Turning(30, 3.0, 150.0);
    std::vector<std::vector<double>> inputs = {t.lon, t.lat, Constant(30, 20.0), Constant(30, 1.0), t.heading};
    inputs[c.input][c.record] = c.value;
    const Result r = Tow(c.parameters, inputs, 4);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.outputs[0].size(), 30u);
    const bool byHeading = c.parameters.count("use_heading") > 0;
    // With use_depth, a depth of 1 m turns the 20 m cable into sqrt(399), about 19.97 m.
    const double cable = c.parameters.count("use_depth") ? std::sqrt(20.0 * 20.0 - 1.0) : 20.0;
    Track kept;
    // The expectation is the track with the skipped record removed, so the later positions must
    // match as if it never existed; j walks that shorter list.
    for (std::size_t i = 0; i < 30; ++i)
      if (!c.skipped || i != c.record) kept.Add(t.At(i), t.heading[i]);
    const std::vector<LatLon> expected = Expected(kept, Constant(kept.lon.size(), cable), {}, byHeading)[0];
    std::size_t j = 0;
    for (std::size_t i = 0; i < 30; ++i) {
      if (c.skipped && i == c.record) {
        EXPECT_TRUE(std::isnan(r.outputs[0][i]) && std::isnan(r.outputs[1][i])) << i;
        continue;
      }
      ASSERT_LT(Apart(r.Positions(0)[i], expected[j++]), 1e-3) << "input " << c.input << " record " << i;
    }
    // Four outputs are reserved but no sensor is named, so the third list stays empty.
    EXPECT_TRUE(r.outputs[2].empty());
  }
}
