/*
 * Checks int_ProjectCoords and project_data against PROJ: the parameter map names the source and
 * target systems under proj_from and proj_to, and the results are compared with what the cs2cs
 * program gives for the same points. Project wraps the call. It turns owned lists into the pointer
 * vectors the function takes and returns the status, the message and the first two output lists.
 * The tests cover degrees in and metres out, projected inputs scaled by pi/180, radians for a
 * geographic target, infinity for a point that cannot be transformed, EPSG codes and init files
 * (also through PROJ_LIB), and the exact failure texts.
 */
#include "MapProjection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Radians per degree. Expected degrees are multiplied by it, and projected inputs are divided by
// it beforehand because the function multiplies every input by it.
const double kDegree = 0.017453292519943295;
const char* const kWgs84 = "+proj=longlat +datum=WGS84 +no_defs";
const char* const kUtm32 = "+proj=utm +zone=32 +datum=WGS84 +units=m +no_defs";

struct Result {
  int status = 0;
  std::string message;
  std::vector<double> x, y;
};

// The inputs are taken by value so that the pointers in `in` refer to this call's own copies.
// outputCount can be below two so that a test can provoke the outvar message. The times list goes
// in empty and is not looked at.
Result Project(const std::map<std::string, std::string>& parameters, std::vector<std::vector<double>> inputs,
               std::size_t outputCount = 2) {
  std::vector<std::vector<double>> outputs(outputCount);
  std::vector<std::vector<double>*> in, out;
  for (auto& list : inputs) in.push_back(&list);
  for (auto& list : outputs) out.push_back(&list);
  std::vector<double> times;
  Result r;
  r.status = int_ProjectCoords(parameters, &in, &out, &times, &r.message);
  // Guarded because a test may ask for no second output list, or for no output lists at all.
  if (outputCount > 0) r.x = outputs[0];
  if (outputCount > 1) r.y = outputs[1];
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The points transformed by PROJ's cs2cs program: x y pairs in its own units (degrees for a
// geographic system, metres otherwise).
std::vector<std::pair<double, double>> Cs2cs(const std::string& from, const std::string& to,
                                             const std::vector<std::pair<double, double>>& points) {
  // The process id in the name keeps two suite runs in the same build folder from writing the same
  // file.
  fs::path input = fs::path(SUITE_BINARY_DIR) / ("cs2cs_points_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream f(input);
    f.precision(17);
    for (const auto& p : points) f << p.first << " " << p.second << "\n";
  }
  // -f %.12f asks for twelve decimals. The input path is single-quoted for the shell, and stderr
  // is dropped so that only result lines are read from the pipe.
  std::string command = "cs2cs -f %.12f " + from + " +to " + to + " < " + Quote(input.string()) + " 2>/dev/null";
  std::vector<std::pair<double, double>> result;
  FILE* pipe = popen(command.c_str(), "r");
  // If no pipe opens, the result is empty, and the callers' size assertion reports it.
  if (!pipe) return result;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream s(line);
    std::string a, b;
    s >> a >> b;
    // Only the first two words of each line are read; anything after them is ignored.
    result.push_back({std::strtod(a.c_str(), nullptr), std::strtod(b.c_str(), nullptr)});
  }
  pclose(pipe);
  fs::remove(input);
  return result;
}

// Longitude and latitude in degrees. The first point lies on 9°E, the central meridian of UTM zone
// 32, so its easting is the false easting of 500000 m. With no +south in kUtm32, the last point
// gets a negative northing.
const std::vector<std::pair<double, double>> kPoints = {
    {9.0, 48.0}, {10.1392, 54.3171}, {7.25, 47.5}, {11.9, 50.1}, {6.0, 0.5}, {8.5, -33.9}};

// The longitudes or the latitudes of the points.
std::vector<double> Column(double std::pair<double, double>::*part) {
  std::vector<double> column;
  for (const auto& p : kPoints) column.push_back(p.*part);
  return column;
}

// Degrees go in and metres come out. Each point must match cs2cs to within a micrometre.
TEST(ProjectCoords, GeographicDegreesToUtmMetresAsCs2csGivesThem) {
  std::vector<double> lon = Column(&std::pair<double, double>::first);
  std::vector<double> lat = Column(&std::pair<double, double>::second);
  Result r = Project({{"proj_from", kWgs84}, {"proj_to", kUtm32}}, {lon, lat});
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.message, "");
  auto expected = Cs2cs(kWgs84, kUtm32, kPoints);
  ASSERT_EQ(expected.size(), kPoints.size());
  for (std::size_t i = 0; i < kPoints.size(); ++i) {
    EXPECT_NEAR(r.x[i], expected[i].first, 1e-6) << i;
    EXPECT_NEAR(r.y[i], expected[i].second, 1e-6) << i;
  }
  // Fixed values for point 0 guard against cs2cs and the function agreeing on a wrong answer.
  EXPECT_NEAR(r.x[0], 500000.0, 1e-4);
  EXPECT_NEAR(r.y[0], 5316300.2245, 1e-4);
}

// Projected inputs are multiplied by pi/180 all the same, and a geographic target gives radians.
TEST(ProjectCoords, UtmToGeographicTakesInputsTimesPiOver180AndGivesRadians) {
  // Each value is the wanted metres divided by kDegree, for example 500000 / kDegree ≈
  // 28647889.76. The function's multiplication by pi/180 brings it back to 500000 m.
  std::vector<double> east{500000.0 / kDegree, 612345.6 / kDegree}, north{5316300.2245 / kDegree, 5400000.0 / kDegree};
  Result r = Project({{"proj_from", kUtm32}, {"proj_to", kWgs84}}, {east, north});
  ASSERT_EQ(r.status, 0) << r.message;
  // cs2cs is given the metres themselves, and its degrees are turned into radians for the
  // comparison.
  auto expected = Cs2cs(kUtm32, kWgs84, {{east[0] * kDegree, north[0] * kDegree}, {east[1] * kDegree, north[1] * kDegree}});
  ASSERT_EQ(expected.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(r.x[i], expected[i].first * kDegree, 1e-13) << i;
    EXPECT_NEAR(r.y[i], expected[i].second * kDegree, 1e-13) << i;
  }
  // The northing above carries 0.1 mm, some 1e-11 rad.
  EXPECT_NEAR(r.x[0], 9.0 * kDegree, 1e-10);
  EXPECT_NEAR(r.y[0], 48.0 * kDegree, 1e-10);
}

TEST(ProjectCoords, DatumShiftAsCs2csGivesIt) {
  // The international ellipsoid with a three-parameter shift to WGS84.
  const std::string ed50 = "+proj=longlat +ellps=intl +towgs84=-87,-98,-121 +no_defs";
  std::vector<double> lon = Column(&std::pair<double, double>::first);
  std::vector<double> lat = Column(&std::pair<double, double>::second);
  Result r = Project({{"proj_from", ed50}, {"proj_to", kUtm32}}, {lon, lat});
  ASSERT_EQ(r.status, 0) << r.message;
  auto expected = Cs2cs(ed50, kUtm32, kPoints);
  ASSERT_EQ(expected.size(), kPoints.size());
  for (std::size_t i = 0; i < kPoints.size(); ++i) {
    EXPECT_NEAR(r.x[i], expected[i].first, 1e-6) << i;
    EXPECT_NEAR(r.y[i], expected[i].second, 1e-6) << i;
  }
  // The shift moves the point by some 120 m.
  Result unshifted = Project({{"proj_from", kWgs84}, {"proj_to", kUtm32}}, {lon, lat});
  // 50 m stays well below the roughly 120 m shift, yet would catch a transformation that ignored
  // the datum.
  EXPECT_GT(std::hypot(r.x[0] - unshifted.x[0], r.y[0] - unshifted.y[0]), 50.0);
}

TEST(ProjectCoords, GeographicToGeographicReturnsRadians) {
  // The first list holds the longitudes (9.5, -120) and the second the latitudes (48.25, 12). The
  // datum is the same, so only the unit changes, to radians.
  Result r = Project({{"proj_from", kWgs84}, {"proj_to", "+proj=longlat +ellps=WGS84"}}, {{9.5, -120.0}, {48.25, 12.0}});
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_NEAR(r.x[0], 9.5 * kDegree, 1e-15);
  EXPECT_NEAR(r.y[0], 48.25 * kDegree, 1e-15);
  EXPECT_NEAR(r.x[1], -120.0 * kDegree, 1e-15);
}

TEST(ProjectCoords, APointThatCannotBeTransformedGetsInfinityAndTheOthersGoOn) {
  // Point 0 has latitude 91°, which cannot be transformed. Point 1 is (9°, 48°) and must still
  // come out with its usual easting.
  Result r = Project({{"proj_from", kWgs84}, {"proj_to", kUtm32}}, {{9.0, 9.0}, {91.0, 48.0}});
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_TRUE(std::isinf(r.x[0]));
  EXPECT_TRUE(std::isinf(r.y[0]));
  EXPECT_NEAR(r.x[1], 500000.0, 1e-4);
}

TEST(ProjectCoords, EpsgCodesAndInitFilesAreAccepted) {
  // EPSG:4326 is WGS84 longitude and latitude, and EPSG:32632 is UTM zone 32 north. The expected
  // values are those of the first test.
  Result r = Project({{"proj_from", "EPSG:4326"}, {"proj_to", "+init=epsg:32632"}}, {{9.0}, {48.0}});
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_NEAR(r.x[0], 500000.0, 1e-4);
  EXPECT_NEAR(r.y[0], 5316300.2245, 1e-4);
}

// An init file of the survey's own, found through PROJ_LIB.
TEST(ProjectCoords, InitFilesAreFoundThroughProjLib) {
  // The folder name carries the process id, like the cs2cs input file.
  fs::path folder = fs::path(SUITE_BINARY_DIR) / ("projlib_" + std::to_string(getpid()));
  fs::create_directories(folder);
  // An init file entry: the name in angle brackets, its definition, and <> to end it.
  std::ofstream(folder / "survey") << "<zone32> +proj=utm +zone=32 +datum=WGS84 +units=m +no_defs <>\n";
  const std::map<std::string, std::string> parameters{{"proj_from", kWgs84}, {"proj_to", "+init=survey:zone32"}};
  // Before PROJ_LIB names the folder, the init file is not found, and the call fails with the
  // proj_to text.
  EXPECT_EQ(Project(parameters, {{9.0}, {48.0}}).message,
            "Cannot init \"proj_to\" projection. Please check correctness");

  // The folder comes first and PROJ's own search path follows, so the standard files are still
  // found.
  std::string searchPath = folder.string() + ":" + proj_info().searchpath;
  // PROJ_LIB is saved and then restored or unset so that later tests see the environment as it
  // was.
  const char* old = std::getenv("PROJ_LIB");
  std::string saved = old ? old : "";
  setenv("PROJ_LIB", searchPath.c_str(), 1);
  Result r = Project(parameters, {{9.0}, {48.0}});
  if (old)
    setenv("PROJ_LIB", saved.c_str(), 1);
  else
    unsetenv("PROJ_LIB");
  // The folder is removed before the assertions, so a failing ASSERT does not leave it behind.
  fs::remove_all(folder);
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_NEAR(r.x[0], 500000.0, 1e-4);
}

// name becomes the test's suffix; inputs and outputs are the numbers of lists passed.
struct MessageCase {
  const char* name;
  std::map<std::string, std::string> parameters;
  std::size_t inputs;
  std::size_t outputs;
  const char* message;
};

class ProjectCoordsMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(ProjectCoordsMessages, FailWithTheText) {
  const MessageCase& c = GetParam();
  // Each input list is {9.0, 9.5}, so only the parameters or the list counts can make the call
  // fail.
  std::vector<std::vector<double>> inputs(c.inputs, std::vector<double>{9.0, 9.5});
  Result r = Project(c.parameters, inputs, c.outputs);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.message, c.message);
}

// The texts are compared character for character with what the function writes.
const MessageCase kMessageCases[] = {
    {"NoFrom", {{"proj_to", kUtm32}}, 2, 2, "Cannot find \"proj_from\" parameter"},
    {"BogusFrom", {{"proj_from", "+proj=bogus"}, {"proj_to", kUtm32}}, 2, 2,
     "Cannot init \"proj_from\" projection. Please check correctness"},
    {"NoTo", {{"proj_from", kWgs84}}, 2, 2, "Cannot find \"proj_to\" parameter"},
    {"BogusTo", {{"proj_from", kWgs84}, {"proj_to", "+proj=utm +zone=99 +datum=WGS84"}}, 2, 2,
     "Cannot init \"proj_to\" projection. Please check correctness"},
    {"TextTo", {{"proj_from", kWgs84}, {"proj_to", "not a definition"}}, 2, 2,
     "Cannot init \"proj_to\" projection. Please check correctness"},
    {"OneInput", {{"proj_from", kWgs84}, {"proj_to", kUtm32}}, 1, 2, "Not enough invar speciafied"},
    {"OneOutput", {{"proj_from", kWgs84}, {"proj_to", kUtm32}}, 2, 1, "Not enough outvar speciafied"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProjectCoordsMessages, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// With lists of unequal length, int_ProjectCoords reports only that project_data failed. A direct
// call to project_data shows its own text.
TEST(ProjectCoordsMessages, ListsOfUnequalLength) {
  std::vector<std::vector<double>> inputs{{9.0, 9.5}, {48.0}};
  Result r = Project({{"proj_from", kWgs84}, {"proj_to", kUtm32}}, inputs);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.message, "Error calling \"project_data()\"");

  // The +type=crs definitions give CRS objects for project_data. The EXPECTs do not stop the test,
  // so the objects and the context are always destroyed.
  PJ_CONTEXT* context = proj_context_create();
  PJ* from = proj_create(context, "+proj=longlat +datum=WGS84 +type=crs");
  PJ* to = proj_create(context, "+proj=utm +zone=32 +datum=WGS84 +type=crs");
  std::string message;
  std::vector<double> x, y;
  EXPECT_EQ(project_data(message, context, from, to, inputs[0], inputs[1], x, y), -1);
  EXPECT_EQ(message, "project_data: differnet Lat/Lon lengh");
  proj_destroy(from);
  proj_destroy(to);
  proj_context_destroy(context);
}

// The message is written only on failure; a success leaves it as the caller had it.
TEST(ProjectCoords, SuccessLeavesTheMessageAlone) {
  // The call is made directly because Project always starts with an empty message.
  std::vector<double> lon{9.0}, lat{48.0}, e, n;
  std::vector<std::vector<double>*> in{&lon, &lat}, out{&e, &n};
  std::vector<double> times;
  std::string message = "earlier";
  EXPECT_EQ(int_ProjectCoords({{"proj_from", kWgs84}, {"proj_to", kUtm32}}, &in, &out, &times, &message), 0);
  EXPECT_EQ(message, "earlier");
}

}  // namespace
