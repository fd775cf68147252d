// Points per second of the layback (track and heading methods) and of the map projection, each
// run as a function block runs them: one call over one survey line of n records. With
// --write-points FILE N the program instead writes N longitude/latitude pairs of the projection
// line, and with --project FILE it projects the pairs of FILE as a function block does and prints
// them, so that whole-process figures of the same points can be set against PROJ's cs2cs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Layback.h"
#include "MapProjection.h"
#include "NumberText.h"

namespace {

// A survey line of n records, 1 m apart, running north-east with a slow turn.
struct Line {
  std::vector<double> lon, lat, cable, depth, heading;
};

Line MakeLine(std::size_t n) {
  Line line;
  const double degree = M_PI / 180.0;
  double lat = 54.3, lon = 10.1, course = 45.0;
  for (std::size_t i = 0; i < n; ++i) {
    line.lon.push_back(lon);
    line.lat.push_back(lat);
    line.cable.push_back(30.0 + 0.001 * i);
    line.depth.push_back(4.0);
    line.heading.push_back(course + 3.0);
    course += 0.01;
    lat += std::cos(course * degree) / 111320.0;
    lon += std::sin(course * degree) / (111320.0 * std::cos(lat * degree));
  }
  return line;
}

void RunLayback(benchmark::State& state, const std::map<std::string, std::string>& parameters) {
  const Line line = MakeLine(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<double> lon = line.lon, lat = line.lat, cable = line.cable, depth = line.depth,
                        heading = line.heading;
    std::vector<std::vector<double>*> inputs{&lon, &lat, &cable, &depth, &heading};
    std::vector<double> o0, o1, o2, o3;
    std::vector<std::vector<double>*> outputs{&o0, &o1, &o2, &o3};
    std::vector<double> times;
    std::string message;
    if (int_ComputeLayBack(parameters, &inputs, &outputs, &times, &message) != 0) state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(o0.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LaybackTrack(benchmark::State& state) { RunLayback(state, {{"sensor1", "0,-2"}}); }
void BM_LaybackHeading(benchmark::State& state) {
  RunLayback(state, {{"sensor1", "0,-2"}, {"use_heading", "1"}, {"use_depth", "1"}});
}
void BM_LaybackTrackSmoothed(benchmark::State& state) {
  RunLayback(state, {{"sensor1", "0,-2"}, {"spline_smooth", "0.5"}});
}

void BM_ProjectCoords(benchmark::State& state) {
  const Line line = MakeLine(static_cast<std::size_t>(state.range(0)));
  const std::map<std::string, std::string> parameters{{"proj_from", "+proj=longlat +datum=WGS84"},
                                                      {"proj_to", "+proj=utm +zone=32 +datum=WGS84"}};
  for (auto _ : state) {
    std::vector<double> lon = line.lon, lat = line.lat, east, north;
    std::vector<std::vector<double>*> inputs{&lon, &lat}, outputs{&east, &north};
    std::vector<double> times;
    std::string message;
    if (int_ProjectCoords(parameters, &inputs, &outputs, &times, &message) != 0) state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(east.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LaybackTrack)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaybackHeading)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaybackTrackSmoothed)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectCoords)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-points") == 0) {
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    const Line line = MakeLine(static_cast<std::size_t>(std::atol(argv[3])));
    for (std::size_t i = 0; i < line.lon.size(); ++i) PrintText(out, "%.10f %.10f\n", line.lon[i], line.lat[i]);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--project") == 0) {
    FILE* in = std::fopen(argv[2], "r");
    if (!in) return 1;
    std::vector<double> lon, lat, east, north;
    std::string text;
    while (ReadLine(in, text)) {
      double x = 0.0, y = 0.0;
      const char* end = nullptr;
      if (ReadNumber(text.c_str(), &x, &end) && ReadNumber(end, &y)) {
        lon.push_back(x);
        lat.push_back(y);
      }
    }
    std::fclose(in);
    std::vector<std::vector<double>*> inputs{&lon, &lat}, outputs{&east, &north};
    std::vector<double> times;
    std::string message;
    if (int_ProjectCoords({{"proj_from", "+proj=longlat +datum=WGS84"}, {"proj_to", "+proj=utm +zone=32 +datum=WGS84"}},
                          &inputs, &outputs, &times, &message) != 0)
      return 1;
    for (std::size_t i = 0; i < east.size(); ++i) PrintText(stdout, "%.4f\t%.4f\n", east[i], north[i]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
