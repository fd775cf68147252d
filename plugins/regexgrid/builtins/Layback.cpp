#include "Layback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstddef>
#include <new>

#include "Geodesics.h"
#include "NumberText.h"
#include "SmoothingSpline.h"

namespace {

// pi, the full turn and the degree as the stored results were computed with them.
constexpr double kHalfTurn = 3.14159265358979;
constexpr double kFullTurn = 6.28318530717958;
constexpr double kDegree = kHalfTurn / 180.0;

constexpr double kDefaultAxis = 6378137.0;
constexpr double kDefaultInverseFlattening = 298.257223563;

struct Point {
  double lat;
  double lon;
};

// The ellipsoid of one segment.
struct Ellipsoid {
  double a;
  double f;
};

Point Direct(const Ellipsoid& e, const Point& from, double azimuth, double distance,
             double* backAzimuth = nullptr) {
  Point to{0.0, 0.0};
  double back = 0.0;
  vincenty_direct(e.a, e.f, from.lat, from.lon, azimuth, distance, to.lat, to.lon, back);
  if (backAzimuth) *backAzimuth = back;
  return to;
}

struct Inverse {
  double distance;
  double forward;
  double back;
};

Inverse InverseOf(const Ellipsoid& e, const Point& from, const Point& to) {
  Inverse r{0.0, 0.0, 0.0};
  vincenty_inverse(e.a, e.f, from.lat, from.lon, to.lat, to.lon, r.distance, r.forward, r.back);
  return r;
}

// Into [0, 2 pi]; a non-finite angle is left as it is (it would never get there).
double IntoFullTurn(double azimuth) {
  if (!std::isfinite(azimuth)) return azimuth;
  while (azimuth > kFullTurn) azimuth -= kFullTurn;
  while (azimuth < 0.0) azimuth += kFullTurn;
  return azimuth;
}

// The positions of one segment in radians, written into the output lists as they are found and
// turned into degrees at the end.
class LaybackTrack {
 public:
  LaybackTrack(std::vector<std::vector<double>*>& outputs, const Ellipsoid& ellipsoid,
               const std::vector<SensorOffset>& sensors, std::size_t n)
      : outputs_(outputs), ellipsoid_(ellipsoid), sensors_(sensors) {
    for (std::size_t k = 0; k < 2 + 2 * sensors.size(); ++k) outputs_[k]->assign(n, 0.0);
  }

  // The body at record i, with its forward azimuth; the sensors are placed from origin (the body
  // itself, or in the heading method the point on the cable line).
  void Place(std::size_t i, const Point& body, const Point& origin, double forward) {
    (*outputs_[0])[i] = body.lon;
    (*outputs_[1])[i] = body.lat;
    for (std::size_t j = 0; j < sensors_.size(); ++j) {
      Point p = Direct(ellipsoid_, origin, IntoFullTurn(sensors_[j].bearing + forward), sensors_[j].range);
      (*outputs_[2 + 2 * j])[i] = p.lon;
      (*outputs_[3 + 2 * j])[i] = p.lat;
    }
  }

  // Record i keeps the positions of record i - 1 (the body has not moved).
  void Stay(std::size_t i) {
    for (std::size_t k = 0; k < 2 + 2 * sensors_.size(); ++k) (*outputs_[k])[i] = (*outputs_[k])[i - 1];
  }

  Point Body(std::size_t i) const { return Point{(*outputs_[1])[i], (*outputs_[0])[i]}; }

  void ToDegrees() {
    for (std::vector<double>* list : outputs_)
      for (double& v : *list) v /= kDegree;
  }

 private:
  std::vector<std::vector<double>*>& outputs_;
  Ellipsoid ellipsoid_;
  const std::vector<SensorOffset>& sensors_;
};

std::vector<Point> ToRadians(const std::vector<double>& longitudes, const std::vector<double>& latitudes) {
  std::vector<Point> points(longitudes.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = Point{latitudes[i] * kDegree, longitudes[i] * kDegree};
  return points;
}

// Walks from record 0 until the vessel is initialDistance away, summing the unit vectors that
// direction(k) gives for the records passed. false when the vessel never gets that far.
template <class Direction>
bool InitialAzimuth(const Ellipsoid& e, const std::vector<Point>& vessel, double initialDistance,
                    Direction direction, double& azimuth) {
  double sines = 0.0, cosines = 0.0;
  for (std::size_t k = 1; k < vessel.size(); ++k) {
    Inverse line = InverseOf(e, vessel[0], vessel[k]);
    double angle = 0.0;
    if (direction(k, line, angle)) {
      sines += std::sin(angle);
      cosines += std::cos(angle);
    }
    if (line.distance >= initialDistance) {
      azimuth = std::atan2(sines, cosines);
      return true;
    }
  }
  return false;
}

const std::string* Parameter(const std::map<std::string, std::string>& parameters, const char* name) {
  auto it = parameters.find(name);
  return it == parameters.end() ? nullptr : &it->second;
}

double NumberParameter(const std::map<std::string, std::string>& parameters, const char* name,
                       double fallback) {
  const std::string* value = Parameter(parameters, name);
  return value ? TextToDouble(value->c_str()) : fallback;
}

bool FlagParameter(const std::map<std::string, std::string>& parameters, const char* name) {
  const std::string* value = Parameter(parameters, name);
  return value && TextToInt(value->c_str()) != 0;
}

// "x,y": x metres to the right, y metres ahead. A part that is not a number reads as 0.
SensorOffset ReadSensor(const std::string& text) {
  double x = 0.0, y = 0.0;
  const char* end = nullptr;
  if (ReadNumber(text.c_str(), &x, &end) && *end == ',') ReadNumber(end + 1, &y);
  return SensorOffset{std::sqrt(x * x + y * y), std::atan2(x, y)};
}

// Applies one cable correction to every record: H is the vertical part to take out of record i.
template <class Vertical>
void CorrectLayback(std::vector<double>& layback, double gpsOffset, Vertical vertical,
                    const char* failure, std::string& message) {
  for (std::size_t i = 0; i < layback.size(); ++i) {
    if (gpsOffset < 0.0) layback[i] += gpsOffset;
    double h = vertical(i);
    double horizontal = layback[i] * layback[i] - h * h;
    if (horizontal > 0.0)
      layback[i] = std::sqrt(horizontal) + std::fabs(gpsOffset);
    else
      message = failure;
  }
}

}  // namespace

int correct_layback_w_depth(std::vector<double>& layback, const std::vector<double>& depth,
                            double gpsOffset, double towHeight, std::string& message) {
  if (layback.size() != depth.size()) {
    message = "Different layback and depth vector sizes!";
    return -1;
  }
  CorrectLayback(layback, gpsOffset, [&](std::size_t i) { return depth[i] + std::fabs(towHeight); },
                 "correct_layback_w_depth: depth exceeds layback", message);
  return 0;
}

int correct_layback_w_height(std::vector<double>& layback, double gpsOffset, double towHeight,
                             std::string& message) {
  CorrectLayback(layback, gpsOffset, [&](std::size_t) { return towHeight; },
                 "correct_layback_w_height: height exceeds layback", message);
  return 0;
}

int fill_linear_run(int start, std::vector<double>& list, int end) {
  if (list.empty() || start < 0 || start >= end || static_cast<std::size_t>(end) >= list.size()) return -1;
  const double from = list[start];
  const double step = list[end] - from;
  for (int k = start; k < end; ++k) list[k] = from + step * (k - start) / (end - start);
  return 0;
}

int smooth_duplicate_positions(std::string& message, std::vector<double>& x, std::vector<double>& y) {
  if (x.size() != y.size()) {
    message = "Different X and Y size for smooth_duplicate_positions()!";
    return -1;
  }
  if (x.empty()) {
    message = "Zero size for smooth_duplicate_positions()!";
    return -1;
  }
  int last = 0;  // the last distinct record
  for (int i = 1; i < static_cast<int>(x.size()); ++i) {
    if (x[i] == x[last] && y[i] == y[last]) continue;
    if (i > last + 1) {
      fill_linear_run(last, x, i);
      fill_linear_run(last, y, i);
    }
    last = i;
  }
  return 0;
}

int spline_smooth_xy(std::vector<double>& x, std::vector<double>& y, float weight, std::string& message) {
  const std::size_t n = x.size();
  if (n < 5 || y.size() != n) return 0;
  try {
    std::vector<double> index(n), d(n), c(n), b(n), smoothX(n), smoothY(n);
    for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<double>(i);
    const int count = static_cast<int>(n);
    if (SmoothingSpline(count, index.data(), x.data(), weight, d.data(), c.data(), b.data(), smoothX.data()) != 0 ||
        SmoothingSpline(count, index.data(), y.data(), weight, d.data(), c.data(), b.data(), smoothY.data()) != 0)
      return 0;
    x.swap(smoothX);
    y.swap(smoothY);
  } catch (const std::bad_alloc&) {
    message = "Error spline XY smoothing allocation";
  }
  return 0;
}

int simple_layback_lat_lon(std::vector<std::vector<double>*>& outputs, std::string& message, double a,
                           double f, double initialDistance, const std::vector<double>& longitudes,
                           const std::vector<double>& latitudes, const std::vector<double>& laybacks,
                           const std::vector<SensorOffset>& sensors) {
  message.clear();
  const std::size_t n = longitudes.size();
  if (latitudes.size() != n || laybacks.size() != n) {
    message = "simple_layback_lat_lon: size mismatch";
    return -1;
  }
  if (outputs.size() < 2 + 2 * sensors.size()) {
    message = "simple_layback_lat_lon: not enough output vectors reserved";
    return -1;
  }
  const Ellipsoid e{a, f};
  const std::vector<Point> vessel = ToRadians(longitudes, latitudes);
  LaybackTrack track(outputs, e, sensors, n);

  // Astern: the directions from the records passed back to record 0. A record on top of record 0
  // has no direction and is left out of the mean.
  double azimuth = 0.0;
  auto back = [](std::size_t, const Inverse& line, double& angle) {
    angle = line.back;
    return line.distance > 0.0;
  };
  if (!InitialAzimuth(e, vessel, initialDistance, back, azimuth)) {
    message = "Simple layback: cannot estimate initial point";
    return -1;
  }
  double forward = 0.0;
  Point body = Direct(e, vessel[0], azimuth, laybacks[0], &forward);
  track.Place(0, body, body, forward);

  for (std::size_t i = 1; i < n; ++i) {
    Inverse toVessel = InverseOf(e, track.Body(i - 1), vessel[i]);
    if (laybacks[i] > toVessel.distance) {
      track.Stay(i);
      continue;
    }
    body = Direct(e, vessel[i], toVessel.back, laybacks[i], &forward);
    track.Place(i, body, body, forward);
  }
  track.ToDegrees();
  return 0;
}

int gyro_layback_lat_lon(std::vector<std::vector<double>*>& outputs, std::string& message, double a,
                         double f, double initialDistance, const std::vector<double>& longitudes,
                         const std::vector<double>& latitudes, const std::vector<double>& laybacks,
                         const std::vector<SensorOffset>& sensors,
                         const std::vector<double>& headings) {
  message.clear();
  const std::size_t n = longitudes.size();
  if (latitudes.size() != n || laybacks.size() != n || headings.size() != n) {
    message = "gyro_layback_lat_lon: size mismatch";
    return -1;
  }
  if (outputs.size() < 2 + 2 * sensors.size()) {
    message = "gyro_layback_lat_lon: not enough output vectors reserved";
    return -1;
  }
  const Ellipsoid e{a, f};
  const std::vector<Point> vessel = ToRadians(longitudes, latitudes);
  std::vector<double> heading(n);
  for (std::size_t i = 0; i < n; ++i) heading[i] = headings[i] * kDegree;
  LaybackTrack track(outputs, e, sensors, n);

  double azimuth = 0.0;
  auto ahead = [&](std::size_t k, const Inverse&, double& angle) {
    angle = heading[k];
    return true;
  };
  if (!InitialAzimuth(e, vessel, initialDistance, ahead, azimuth)) {
    message = "Heading layback: cannot estimate initial point";
    return -1;
  }
  double forward = 0.0;
  Point body = Direct(e, vessel[0], azimuth + kHalfTurn, laybacks[0], &forward);
  track.Place(0, body, body, forward);

  for (std::size_t i = 1; i < n; ++i) {
    Inverse step = InverseOf(e, vessel[i - 1], vessel[i]);
    if (!(step.distance > 0.0)) {
      track.Stay(i);
      continue;
    }
    // The step split into its part along the previous heading (to p) and the rest (p to vessel).
    const double along = std::fabs(std::cos(step.forward - heading[i - 1])) * step.distance;
    Point p = Direct(e, vessel[i - 1], heading[i - 1], along);
    Inverse sideways = InverseOf(e, p, vessel[i]);
    Inverse cable = InverseOf(e, track.Body(i - 1), p);
    if (laybacks[i] > cable.distance) {
      track.Stay(i);
      continue;
    }
    Point q = Direct(e, p, cable.back, laybacks[i]);
    body = Direct(e, q, sideways.forward, sideways.distance);
    track.Place(i, body, q, cable.forward);
  }
  track.ToDegrees();
  return 0;
}

namespace {

struct TowSettings {
  double a, f, initialDistance;
  bool useDepth, useHeading;
  double splineSmooth, gpsOffset, towHeight;
};

// The cable corrections, the smoothing and the positioning of one segment whose inputs are all
// finite where they are used.
int TowSegment(const TowSettings& tow, const std::vector<SensorOffset>& sensors,
               std::vector<std::vector<double>*>& inputs, std::vector<std::vector<double>*>& outputs,
               std::string& message) {
  std::vector<double>& longitudes = *inputs[0];
  std::vector<double>& latitudes = *inputs[1];
  std::vector<double> layback = *inputs[2];
  if (tow.useDepth) {
    if (correct_layback_w_depth(layback, *inputs[3], tow.gpsOffset, tow.towHeight, message) != 0 ||
        !message.empty())
      return -1;
  } else if (tow.gpsOffset != 0.0 || tow.towHeight != 0.0) {
    correct_layback_w_height(layback, tow.gpsOffset, tow.towHeight, message);
  }
  smooth_duplicate_positions(message, longitudes, latitudes);
  if (tow.splineSmooth > 0.0)
    spline_smooth_xy(longitudes, latitudes, static_cast<float>(tow.splineSmooth), message);

  if (tow.useHeading)
    return gyro_layback_lat_lon(outputs, message, tow.a, tow.f, tow.initialDistance, longitudes, latitudes,
                                layback, sensors, *inputs[4]);
  return simple_layback_lat_lon(outputs, message, tow.a, tow.f, tow.initialDistance, longitudes, latitudes,
                                layback, sensors);
}

// The records at which every list holds a finite number; all records when the lists differ in
// length (the positioning refuses them with its own message).
std::vector<std::size_t> FiniteRecords(const std::vector<std::vector<double>*>& lists) {
  const std::size_t n = lists[0]->size();
  std::vector<std::size_t> kept;
  for (const std::vector<double>* list : lists)
    if (list->size() != n) {
      for (std::size_t i = 0; i < n; ++i) kept.push_back(i);
      return kept;
    }
  for (std::size_t i = 0; i < n; ++i) {
    bool finite = true;
    for (const std::vector<double>* list : lists) finite = finite && std::isfinite((*list)[i]);
    if (finite) kept.push_back(i);
  }
  return kept;
}

}  // namespace

int int_ComputeLayBack(std::map<std::string, std::string> parameters,
                       std::vector<std::vector<double>*>* inputs,
                       std::vector<std::vector<double>*>* outputs, std::vector<double>* /*times*/,
                       std::string* message) {
  message->clear();
  const double a = NumberParameter(parameters, "a_axis", kDefaultAxis);
  const double inverseFlattening = NumberParameter(parameters, "flat", kDefaultInverseFlattening);
  const double initialDistance = NumberParameter(parameters, "initial_distance", 5.0);
  const bool useDepth = FlagParameter(parameters, "use_depth");
  const bool useHeading = FlagParameter(parameters, "use_heading");
  const double splineSmooth = NumberParameter(parameters, "spline_smooth", -1.0);
  const double gpsOffset = NumberParameter(parameters, "gps_offset", 0.0);
  const double towHeight = NumberParameter(parameters, "tow_height", 0.0);
  std::vector<SensorOffset> sensors;
  for (const auto& p : parameters)
    if (p.first.compare(0, 6, "sensor") == 0) sensors.push_back(ReadSensor(p.second));

  if (inputs->size() < 3) {
    *message = "Not enough data inputs (lat, lon, cable) for internal ComputeLayBack()";
    return -1;
  }
  if (outputs->size() < 2) {
    *message = "Not enough data outputs (layback_lon, layback_lat) for internal ComputeLayBack()";
    return -1;
  }
  if (useHeading && useDepth && inputs->size() < 5) {
    *message = "Not enough data inputs (depth, heading) for internal ComputeLayBack()";
    return -1;
  }
  // The heading is always the fifth input, also when the fourth (depth) is not used.
  if ((useHeading || useDepth) && inputs->size() < (useHeading ? 5u : 4u)) {
    *message = "Not enough data inputs (depth or heading) for internal ComputeLayBack()";
    return -1;
  }
  // An axis or inverse flattening that is 0, negative or not a number would turn every position
  // into NaN.
  if (!(a > 0.0) || !std::isfinite(a) || !(inverseFlattening > 0.0) || !std::isfinite(inverseFlattening)) {
    *message = "Not a positive \"a_axis\" or \"flat\" for internal ComputeLayBack()";
    return -1;
  }
  const double f = 1.0 / inverseFlattening;
  const TowSettings tow{a, f, initialDistance, useDepth, useHeading, splineSmooth, gpsOffset, towHeight};

  // Records with an input the method uses that is not a finite number would turn the positions
  // of every later record into NaN: they get none (NaN outputs, which the function block leaves
  // unstored), and the track and the smoothing pass over them.
  std::vector<std::vector<double>*> used = {(*inputs)[0], (*inputs)[1], (*inputs)[2]};
  if (useDepth) used.push_back((*inputs)[3]);
  if (useHeading) used.push_back((*inputs)[4]);
  const std::vector<std::size_t> kept = FiniteRecords(used);
  const std::size_t n = used[0]->size();
  if (kept.size() == n) return TowSegment(tow, sensors, *inputs, *outputs, *message);

  std::vector<std::vector<double>> compact(inputs->size());
  std::vector<std::vector<double>*> compactInputs;
  for (std::size_t k = 0; k < inputs->size(); ++k) {
    if (std::find(used.begin(), used.end(), (*inputs)[k]) != used.end())
      for (std::size_t i : kept) compact[k].push_back((*(*inputs)[k])[i]);
    compactInputs.push_back(&compact[k]);
  }
  const int status = TowSegment(tow, sensors, compactInputs, *outputs, *message);
  // The smoothed positions go back in place, as without skipped records.
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t j = 0; j < kept.size(); ++j) (*(*inputs)[k])[kept[j]] = compact[k][j];
  for (std::vector<double>* list : *outputs) {
    if (list->size() != kept.size()) continue;
    std::vector<double> spread(n, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0; j < kept.size(); ++j) spread[kept[j]] = (*list)[j];
    list->swap(spread);
  }
  return status;
}
