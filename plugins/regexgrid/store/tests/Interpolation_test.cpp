/*
 * Tests how CDataMapStorage fills rows that lack a variable and how it trims rows by line. The
 * helpers build a store holding samples of one variable "v" and target rows marked with "t". Each
 * test runs InterpolateAll or one of the Interpolate* methods, then reads "v" back from the target
 * rows. Table cases cover plain numbers, angles in both ranges, integer rounding and texts. Seeded
 * random stores compare the built-in interpolators with the same functions called through other
 * pointers, row by row. The LineTrim tests check which row times each trim removes and the count
 * it returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "Interpolators.h"

namespace {

// The type defaults to a plain number; passing an angle code, or an unknown one such as 7, lets
// the same helper build those samples.
DataValue Num(double v, int type = kNumberValue) {
  DataValue value;
  value.type = type;
  value.number = v;
  return value;
}

DataValue Int(int v) {
  DataValue value;
  value.type = kIntegerValue;
  value.integer = v;
  return value;
}

DataValue Text(const std::string& v) { return MakeTextValue(v); }

// One variable "v" with its samples, and rows lacking it at the target times (holding "t").
CDataMapStorage StoreWith(const std::vector<std::pair<double, DataValue>>& samples, const std::vector<double>& targets) {
  CDataMapStorage store;
  // Samples go through Add; target rows are emplaced straight into rows, so "t" never passes
  // through Add here.
  for (const auto& s : samples) store.Add("v", s.first, s.second);
  // Target rows of their own, also at a sample's time.
  for (double t : targets) store.rows.emplace(t, DataRow{{"t", Num(0)}});
  return store;
}

// The value of "v" in the row that holds "t" at time t, if any.
std::optional<DataValue> TargetValue(const CDataMapStorage& store, double t) {
  // Rows sharing time t are visited in insertion order, and sample rows at that time are skipped
  // because they lack "t". The first marked row decides the result: nullopt if it has no "v".
  auto range = store.rows.equal_range(t);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.count("t") == 0) continue;
    auto found = it->second.find("v");
    if (found == it->second.end()) return std::nullopt;
    return DataValue(found->second);
  }
  return std::nullopt;
}

// what labels the case in failure output, type is the samples' type code, and a tolerance of 0
// demands an exact result.
struct NumberCase {
  const char* what;
  int type;
  std::vector<std::pair<double, double>> samples;
  double target;
  bool expectValue;
  double expected;
  double tolerance;
};

TEST(Interpolation, NumbersAndAngles) {
  // Halfway: 1 + (15-10)/(20-10)*(3-1) = 2. A target outside the samples' span gets nothing.
  // Angles take the short way round: 350 to 10 passes through 0 (360), so the quarter point is
  // 355. In -180..180, -170 to 170 passes through 180. Stored 540 counts as 180.
  const NumberCase cases[] = {
      {"halfway", kNumberValue, {{10, 1.0}, {20, 3.0}}, 15, true, 2.0, 0},
      {"at the first sample", kNumberValue, {{10, 1.0}, {20, 3.0}}, 10, true, 1.0, 0},
      {"before the first sample", kNumberValue, {{10, 1.0}, {20, 3.0}}, 5, false, 0, 0},
      {"after the last sample", kNumberValue, {{10, 1.0}, {20, 3.0}}, 25, false, 0, 0},
      {"second segment", kNumberValue, {{0, 0.0}, {10, 10.0}, {20, 0.0}}, 17.5, true, 2.5, 1e-12},
      // 11 * 7.5 / 11 is exactly 7.5; the fraction 7.5 / 11 alone is not.
      {"exact where the fraction is not", kNumberValue, {{0, 0.0}, {11, 11.0}}, 7.5, true, 7.5, 0},
      {"0..360 across north", kAngle360Value, {{0, 350.0}, {10, 10.0}}, 5, true, 0.0, 1e-9},
      {"0..360 quarter", kAngle360Value, {{0, 350.0}, {10, 10.0}}, 2.5, true, 355.0, 1e-9},
      {"0..360 after north", kAngle360Value, {{0, 350.0}, {10, 10.0}}, 7.5, true, 5.0, 1e-9},
      {"-180..180 across south", kAngle180Value, {{0, -170.0}, {10, 170.0}}, 5, true, 180.0, 1e-9},
      {"-180..180 quarter", kAngle180Value, {{0, -170.0}, {10, 170.0}}, 2.5, true, -175.0, 1e-9},
      {"-180..180 across zero", kAngle180Value, {{0, -10.0}, {10, 30.0}}, 5, true, 10.0, 1e-9},
      {"nearly equal angles", kAngle180Value, {{0, 10.0}, {10, 10.0 + 1e-9}}, 5, true, 10.0, 1e-8},
      {"stored outside the range", kAngle180Value, {{0, 540.0}, {10, 180.0}}, 5, true, 180.0, 1e-9},
  };
  for (const NumberCase& c : cases) {
    std::vector<std::pair<double, DataValue>> samples;
    for (const auto& s : c.samples) samples.push_back({s.first, Num(s.second, c.type)});
    CDataMapStorage store = StoreWith(samples, {c.target});
    store.InterpolateAll();
    std::optional<DataValue> v = TargetValue(store, c.target);
    // ASSERT ends the test on a mismatch, because the checks below dereference v.
    ASSERT_EQ(c.expectValue, v.has_value()) << c.what;
    if (!v) continue;
    EXPECT_EQ(c.type, v->type) << c.what;
    // Every value the store creates carries interpolated == 1.
    EXPECT_EQ(1, v->interpolated) << c.what;
    double got = v->number;
    // North may come out as 0 or as 360 - epsilon, south as 180 or -180.
    if (c.type == kAngle360Value && c.expected == 0.0 && got > 180) got -= 360;
    if (c.type == kAngle180Value && std::fabs(c.expected) == 180.0) got = std::fabs(got);
    EXPECT_NEAR(c.expected, got, c.tolerance) << c.what;
    // Guards the nearly-equal-angles case, where the two directions differ by only 1e-9.
    EXPECT_FALSE(std::isnan(v->number)) << c.what;
  }
}

// Checks that InterpolateAll also rewrites the samples' own stored angles into range. The table
// expects 540 to become 180, 720 to become 360 while -360 becomes 0, and -190 to become 170.
TEST(Interpolation, AngleSamplesAreNormalisedInPlace) {
  struct Case {
    int type;
    double stored;
    double expected;
  } cases[] = {{kAngle180Value, 540, 180}, {kAngle360Value, 720, 360}, {kAngle360Value, -360, 0},
               {kAngle180Value, -190, 170}, {kAngle360Value, 1e12 + 90, std::fmod(1e12 + 90, 360.0)}};
  for (const Case& c : cases) {
    CDataMapStorage store = StoreWith({{0, Num(c.stored, c.type)}, {10, Num(c.stored, c.type)}}, {5});
    store.InterpolateAll();
    // The row at time 0 is the first sample itself, the only row at that time.
    EXPECT_EQ(c.expected, store.rows.find(0.0)->second.at("v").number) << c.stored;
  }
}

// A sample at 0 holding y0 and one at x1 holding y1, with the integer expected at target.
struct IntegerCase {
  int y0, y1;
  double target;
  int expected;
  double x1 = 10;  // the second sample's time; the first is at 0
};

TEST(Interpolation, IntegersRoundHalfUp) {
  // Results are rounded as floor(x + 0.5). For 1..2 at 4: 1.4 gives 1, and at 5: 1.5 gives 2. The
  // full int range at its end point must give exactly 2147483647.
  const IntegerCase cases[] = {
      {1, 2, 4, 1},   {1, 2, 5, 2},    // 1.5 + 0.5
      {-1, -4, 5, -2},                 // -2.5 rounds up to -2
      {-1, -4, 6, -3},                 // -2.8
      {-1, -4, 3, -2},                 // -1.9
      {0, 0, 5, 0},   {7, 7, 9, 7},
      {-2147483647, 2147483647, 10, 2147483647},
      // Exact halves whose fraction is not exact in binary: 7.5 + 0.5 and -5.5 + 0.5.
      {0, 11, 7.5, 8, 11},
      {-20, 5, 14.5, -5, 25},
  };
  for (const IntegerCase& c : cases) {
    CDataMapStorage store = StoreWith({{0, Int(c.y0)}, {c.x1, Int(c.y1)}}, {c.target});
    store.InterpolateAll();
    std::optional<DataValue> v = TargetValue(store, c.target);
    ASSERT_TRUE(v.has_value()) << c.y0 << ".." << c.y1 << " at " << c.target;
    EXPECT_EQ(kIntegerValue, v->type);
    EXPECT_EQ(c.expected, v->integer) << c.y0 << ".." << c.y1 << " at " << c.target;
  }
}

// Equal neighbours are copied and different ones give nothing. "nodata" on both sides also gives
// nothing, even though the two texts are equal.
TEST(Interpolation, Texts) {
  struct Case {
    const char* a;
    const char* b;
    bool expectValue;
  } cases[] = {{"A", "A", true}, {"A", "B", false}, {"nodata", "nodata", false}};
  for (const Case& c : cases) {
    CDataMapStorage store = StoreWith({{10, Text(c.a)}, {20, Text(c.b)}}, {15});
    store.InterpolateAll();
    std::optional<DataValue> v = TargetValue(store, 15);
    ASSERT_EQ(c.expectValue, v.has_value()) << c.a << c.b;
    if (v) {
      EXPECT_EQ(c.a, v->text);
      EXPECT_EQ(kTextValue, v->type);
      EXPECT_EQ(1, v->interpolated);
    }
  }
}

// The same interpolator through another pointer: the store's general path for any interpolator.
int TextInterpolatorByValue(const std::vector<double>& sampleTimes, const std::vector<std::string>& sampleValues,
                            const std::vector<double>& targetTimes, std::vector<std::string>* out) {
  return TextInterpolator(sampleTimes, sampleValues, targetTimes, out);
}

// The built-in number interpolators through other pointers: the store's general path.
int LinearByValue(const std::vector<double>& sampleTimes, const std::vector<double>& sampleValues,
                  const std::vector<double>& targetTimes, std::vector<double>* out) {
  return LinearInterpolator(sampleTimes, sampleValues, targetTimes, out);
}
int AngleByValue(const std::vector<double>& sampleTimes, const std::vector<double>& sampleValues,
                 const std::vector<double>& targetTimes, std::vector<double>* out) {
  return AngleInterpolator(sampleTimes, sampleValues, targetTimes, out);
}

// Rows at repeated times, samples of "v" (numbers, angles, an integer among them) and rows
// lacking it, some at a sample's time before or after the sample's row.
CDataMapStorage MixedStore(int type) {
  CDataMapStorage store;
  // A linear congruential step with unsigned wrap-around, so the store is the same on every run.
  unsigned seed = 11;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245u + 12345u;
    // 10 + (0..199) + (0, 0.25, 0.5 or 0.75): times repeat, so samples and targets share times.
    const double t = 10.0 + (seed >> 8) % 200 + ((seed >> 4) % 4) * 0.25;
    // i = 0, 93, 186, ... hit this branch before the i % 3 test, putting integers among the number
    // samples.
    if (i % 31 == 0) {
      store.Add("v", t, Int(static_cast<int>(seed % 9)));
    } else if (i % 3 == 0) {
      store.Add("v", t, Num(static_cast<double>((seed >> 3) % 720) - 360.0, type));
    } else {
      store.rows.emplace(t, DataRow{{"t", Num(0)}});
    }
  }
  // Targets at 5 and 500 lie before the earliest and after the latest possible time (10 and
  // 209.75), so they must stay empty.
  store.rows.emplace(5.0, DataRow{{"t", Num(0)}});
  store.rows.emplace(500.0, DataRow{{"t", Num(0)}});
  // A row at the first sample's time, ahead of it: not after the first sample, so no target.
  for (const auto& row : store.rows) {
    if (row.second.count("v") == 0 || row.second.at("v").type == kIntegerValue) continue;
    // Inserting at the lower_bound hint puts the new row before the rows already at that time.
    // Inserting does not invalidate the loop's iterator, and the loop breaks right after.
    store.rows.emplace_hint(store.rows.lower_bound(row.first), row.first, DataRow{{"t", Num(0)}});
    break;
  }
  return store;
}

TEST(Interpolation, NumbersOnTheRowsMatchTheGeneralPath) {
  struct Case {
    int type;
    // The function the store is given directly, whose path must match that of general.
    Interpolator<double> builtIn;
    Interpolator<double> general;
  } cases[] = {{kNumberValue, LinearInterpolator, LinearByValue},
               {kAngle180Value, AngleInterpolator, AngleByValue},
               {kAngle360Value, AngleInterpolator, AngleByValue},
               {kNumberValue, AngleInterpolator, AngleByValue}};
  for (const Case& c : cases) {
    CDataMapStorage store = MixedStore(c.type);
    // A copy taken before interpolation, so both paths start from identical rows.
    CDataMapStorage general = store;
    const int produced = store.InterpolateNumbers("v", c.builtIn);
    EXPECT_GT(produced, 100);
    EXPECT_EQ(general.InterpolateNumbers("v", c.general), produced);
    ASSERT_EQ(general.rows.size(), store.rows.size());
    for (auto a = store.rows.begin(), b = general.rows.begin(); a != store.rows.end(); ++a, ++b) {
      ASSERT_EQ(b->first, a->first);
      // DataRow equality covers the values, their types and the interpolated flags.
      ASSERT_EQ(b->second, a->second) << "type " << c.type << ", row at " << a->first;
    }
  }
  // One sample only: nothing to interpolate, on either path.
  CDataMapStorage single = StoreWith({{0, Num(1)}}, {5});
  EXPECT_EQ(-1, single.InterpolateNumbers("v", LinearInterpolator));
  EXPECT_FALSE(TargetValue(single, 5).has_value());
}

TEST(Interpolation, TextsOnSharedTextsMatchTheGeneralPath) {
  // Line names with repeats, changes, the empty text, "nodata", a number among the texts, two
  // samples at one time and targets before, at and after the samples.
  const char* const texts[] = {"L1", "L1", "", "", "L2", "nodata", "nodata", "L2", "L2", "L3"};
  CDataMapStorage store;
  unsigned seed = 7;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Whole seconds 10..309, so several rows often share a time.
    const double t = 10.0 + (seed >> 8) % 300;
    // i % 9 == 0 implies i % 3 == 0 and is tested first, putting number samples among the texts.
    if (i % 9 == 0) {
      store.Add("v", t, Num(1.0));
    } else if (i % 3 == 0) {
      store.Add("v", t, Text(texts[(seed >> 4) % 10]));
    } else {
      // Targets at t or t + 0.5, so some fall between whole-second samples.
      store.Add("t", t + 0.5 * (i % 2), Num(0));
    }
  }
  store.rows.emplace(5.0, DataRow{{"t", Num(0)}});
  store.rows.emplace(400.0, DataRow{{"t", Num(0)}});
  // Puts a target row ahead of the first text sample at that sample's time.
  for (const auto& row : store.rows) {
    if (row.second.count("v") == 0 || row.second.at("v").type != kTextValue) continue;
    store.rows.emplace_hint(store.rows.lower_bound(row.first), row.first, DataRow{{"t", Num(0)}});
    break;
  }
  CDataMapStorage general = store;
  const int produced = store.InterpolateTexts("v", TextInterpolator);
  EXPECT_GT(produced, 0);
  EXPECT_EQ(general.InterpolateTexts("v", TextInterpolatorByValue), produced);
  ASSERT_EQ(general.rows.size(), store.rows.size());
  int interpolated = 0;
  for (auto a = store.rows.begin(), b = general.rows.begin(); a != store.rows.end(); ++a, ++b) {
    ASSERT_EQ(b->first, a->first);
    ASSERT_EQ(b->second, a->second) << "row at " << a->first;
    auto v = a->second.find("v");
    if (v != a->second.end() && v->second.interpolated != 0) ++interpolated;
  }
  EXPECT_GT(interpolated, 10);
}

TEST(Interpolation, AllVariablesTogetherMatchOneAfterAnother) {
  // Variables at their own rates over rows at repeated times: numbers, both angle types (stored
  // out of range), line names, integers, one variable whose samples start late and end early,
  // one with a single value, a number variable with an integer among its numbers.
  CDataMapStorage store;
  unsigned seed = 3;
  const char* const lines[] = {"L1", "L1", "L1", "L2", "nodata", "L2"};
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // i / 4 is integer division: each whole second recurs four times, plus 0, 0.5 or 1.
    const double t = 100.0 + i / 4 + ((seed >> 6) % 3) * 0.5;
    if (i % 5 == 0) store.Add("a", t, Num(static_cast<double>((seed >> 9) % 1000) / 7.0));
    if (i % 7 == 3) store.Add("h", t, Num(static_cast<double>((seed >> 5) % 1080) - 360.0, kAngle360Value));
    if (i % 11 == 4) store.Add("g", t, Num(static_cast<double>((seed >> 7) % 1080) - 540.0, kAngle180Value));
    if (i % 13 == 6) store.Add("line", t, Text(lines[(i / 13) % 6]));
    if (i % 17 == 2) store.Add("n", t, Int(static_cast<int>((seed >> 4) % 40) - 20));
    if (i >= 900 && i < 1800 && i % 50 == 0) store.Add("late", t, Num(i));
    // i % 27 == 1 implies i % 9 == 1, so every third sample of "m" is the integer 5.
    if (i % 9 == 1) store.Add("m", t, i % 27 == 1 ? Int(5) : Num(i * 0.25));
    if (i == 1500) store.Add("once", t, Num(1));
    if (i % 3 == 0) store.Add("t", t + 0.25, Num(0));
  }
  for (double t : {50.0, 2000.0}) store.rows.emplace(t, DataRow{{"t", Num(0)}});
  CDataMapStorage apart = store;
  // The test expects InterpolateAll to return 1 for this store.
  EXPECT_EQ(1, store.InterpolateAll());
  // The general path, one variable after the other in name order.
  for (const auto& entry : std::map<std::string, int>(apart.valueTypes)) {
    if (entry.second == kNumberValue) apart.InterpolateNumbers(entry.first, LinearByValue);
    if (entry.second == kAngle180Value || entry.second == kAngle360Value)
      apart.InterpolateNumbers(entry.first, AngleByValue);
    if (entry.second == kTextValue) apart.InterpolateTexts(entry.first, TextInterpolatorByValue);
    if (entry.second == kIntegerValue) apart.InterpolateIntegers(entry.first, IntegerInterpolator);
  }
  ASSERT_EQ(apart.rows.size(), store.rows.size());
  int interpolated = 0;
  for (auto a = store.rows.begin(), b = apart.rows.begin(); a != store.rows.end(); ++a, ++b) {
    ASSERT_EQ(b->first, a->first);
    ASSERT_EQ(b->second, a->second) << "row at " << a->first;
    for (const auto& value : a->second) interpolated += value.second.interpolated;
  }
  // Sums the flags over all rows, so many values must have been filled across the variables.
  EXPECT_GT(interpolated, 5000);
}

TEST(Interpolation, OnlyValuesOfTheHandledTypeAreSamples) {
  // One number among integers: no interpolation of the number variable.
  CDataMapStorage store = StoreWith({{0, Num(1)}, {10, Int(2)}, {20, Int(3)}}, {5, 15});
  EXPECT_EQ(-1, store.InterpolateNumbers("v", LinearInterpolator));
  EXPECT_FALSE(TargetValue(store, 5).has_value());
  // A single value is never interpolated.
  CDataMapStorage single = StoreWith({{0, Num(1)}}, {5});
  EXPECT_EQ(-1, single.InterpolateNumbers("v", LinearInterpolator));
  // An unknown type code is left alone.
  CDataMapStorage odd = StoreWith({{0, Num(1, 7)}, {10, Num(2, 7)}}, {5});
  odd.InterpolateAll();
  EXPECT_FALSE(TargetValue(odd, 5).has_value());
}

TEST(Interpolation, NewNumbersTakeTheTypeOfTheSamples) {
  // The integer at 20 is not a number sample, so the target at 5 lies between 1 and 3 and gets 2.
  CDataMapStorage store = StoreWith({{0, Num(1)}, {10, Num(3)}, {20, Int(9)}}, {5});
  EXPECT_EQ(1, store.InterpolateNumbers("v", LinearInterpolator));
  std::optional<DataValue> v = TargetValue(store, 5);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(kNumberValue, v->type);
  EXPECT_EQ(2.0, v->number);
}

TEST(Interpolation, ZeroWidthSegmentTakesTheFirstSample) {
  CDataMapStorage store;
  // Three rows at time 10 in insertion order: two integer samples, then the target.
  store.rows.emplace(10, DataRow{{"v", Int(4)}});
  store.rows.emplace(10, DataRow{{"v", Int(8)}});
  store.rows.emplace(10, DataRow{{"t", Num(0)}});
  // The rows were emplaced directly, so the count and type that InterpolateIntegers relies on are
  // set by hand.
  store.valueCounts["v"] = 2;
  store.valueTypes["v"] = kIntegerValue;
  EXPECT_EQ(1, store.InterpolateIntegers("v", IntegerInterpolator));
  EXPECT_EQ(4, TargetValue(store, 10)->integer);
}

TEST(Interpolation, InterpolatorContract) {
  std::vector<double> out;
  // A first target before the first sample makes the call return -1 and leave out empty.
  EXPECT_EQ(-1, LinearInterpolator({10, 20}, {1, 2}, {5, 15}, &out));
  EXPECT_TRUE(out.empty());
  // Target 30 lies past the last sample, so only 5 and 10 come out and the count is 2.
  EXPECT_EQ(2, LinearInterpolator({0, 10, 20}, {0, 10, 0}, {5, 10, 30}, &out));
  EXPECT_EQ((std::vector<double>{5, 10}), out);
  double x = 0, y = 0;
  // Two identical unit vectors at t = 0.5 must still give direction 0, not NaN.
  Slerp(1, 0, 1, 0, 0.5, &x, &y);  // same direction
  EXPECT_NEAR(0.0, std::atan2(y, x), 1e-15);
  // The end fractions must return the end angles exactly.
  EXPECT_EQ(30.0, InterpolateAngle(30, 40, 0.0));
  EXPECT_EQ(40.0, InterpolateAngle(30, 40, 1.0));
}

TEST(Interpolation, SetInterpolatedFlag) {
  CDataMapStorage store = StoreWith({{0, Num(1)}, {10, Num(3)}}, {5});
  store.InterpolateAll();
  // Clears the flag that InterpolateAll set on the filled target.
  store.SetInterpolatedFlag("v", 0);
  EXPECT_EQ(0, TargetValue(store, 5)->interpolated);
}

// Line trimming. Rows are given as (time, line text or "" for none, measured names).
struct TrimRow {
  double time;
  const char* line;
  std::vector<const char*> names;
};

// An empty line text leaves "L" out of the row. lineIsNumber stores a number under "L" instead of
// text. Each named variable holds its row's time. valueCounts is filled but valueTypes is not.
CDataMapStorage TrimStore(const std::vector<TrimRow>& rows, bool lineIsNumber = false) {
  CDataMapStorage store;
  for (const TrimRow& r : rows) {
    DataRow row;
    if (r.line[0] != '\0') row["L"] = lineIsNumber ? Num(1) : Text(r.line);
    for (const char* n : r.names) row[n] = Num(r.time);
    for (const auto& v : row) ++store.valueCounts[v.first];
    store.rows.emplace(r.time, row);
  }
  return store;
}

std::vector<double> Times(const CDataMapStorage& store) {
  std::vector<double> out;
  for (const auto& row : store.rows) out.push_back(row.first);
  return out;
}

TEST(LineTrim, DropsLineEndsUntilEveryVariableWasMeasured) {
  CDataMapStorage store = TrimStore({{1, "A", {"x"}},
                                     {2, "A", {"x"}},
                                     {3, "A", {"x", "y"}},
                                     {4, "A", {"x"}},
                                     {5, "A", {"y"}},
                                     {6, "B", {"x"}},
                                     {7, "B", {"x"}},
                                     {8, "C", {"x", "y"}}});
  // Forward: rows 1 and 2 of A, and all of B, where y is never measured; backward: row 5 of A.
  EXPECT_EQ(2 + 2 + 1, store.LineTrim("L"));
  EXPECT_EQ((std::vector<double>{3, 4, 8}), Times(store));
}

TEST(LineTrim, BackwardPassAndInterpolatedValues) {
  // Row 2's y is flagged as interpolated, so it must not count as a measurement.
  CDataMapStorage store = TrimStore({{1, "A", {"x", "y"}}, {2, "A", {"x", "y"}}, {3, "A", {"x"}}});
  store.rows.find(2.0)->second["y"].interpolated = 1;
  // Forward, row 1 already has x and y. Backward from row 3, y is next measured only at row 1, so
  // rows 3 and 2 go.
  EXPECT_EQ(2, store.LineTrim("L"));
  EXPECT_EQ((std::vector<double>{1}), Times(store));
}

TEST(LineTrim, RowsWithoutLineGoWithTheirWholeTime) {
  // The row without a line shares time 2 with an A row.
  CDataMapStorage store = TrimStore({{1, "A", {"x"}}, {2, "", {"x"}}, {2, "A", {"x"}}, {3, "A", {"x"}}});
  // The expected Times show both rows at time 2 removed, although the return value is 0.
  EXPECT_EQ(0, store.SimpleLineTrim("L"));
  EXPECT_EQ((std::vector<double>{1, 3}), Times(store));

  CDataMapStorage again = TrimStore({{1, "A", {"x"}}, {2, "", {"x"}}, {2, "A", {"x"}}, {3, "A", {"x"}}});
  EXPECT_EQ(1, again.LineTrim("L"));
  EXPECT_EQ((std::vector<double>{1, 3}), Times(again));
}

TEST(LineTrim, Refusals) {
  CDataMapStorage numeric = TrimStore({{1, "A", {"x"}}, {2, "", {"x"}}}, true);
  // A line variable holding numbers is refused: -1, and no row is removed.
  EXPECT_EQ(-1, numeric.SimpleLineTrim("L"));
  EXPECT_EQ(-1, numeric.LineTrim("L"));
  EXPECT_EQ(2u, numeric.rows.size());

  CDataMapStorage unknown = TrimStore({{1, "A", {"x"}}, {2, "", {"x"}}});
  // A name the store does not count is refused as well.
  EXPECT_EQ(-1, unknown.SimpleLineTrim("line"));
  EXPECT_EQ(-1, unknown.LineTrim("line"));
  EXPECT_EQ(2u, unknown.rows.size());

  CDataMapStorage none = TrimStore({{1, "", {"x"}}});
  // "L" is counted but no row holds it.
  none.valueCounts["L"] = 1;
  // The result is still -1, yet the store ends up with no rows.
  EXPECT_EQ(-1, none.SimpleLineTrim("L"));
  EXPECT_TRUE(none.rows.empty());
}

}  // namespace
