/*
 * Tests the map filters that remove variables, move rows to times held in their values, and align
 * logger times to pulse events, plus two store methods they rely on. Fill builds stores from row
 * lists, and Dump renders rows as text so whole stores can be compared line by line. The AlignPPS
 * tests expect each row's time to be mapped onto the straight line through the pulse events around
 * it. Rows before the first event or after the last follow the nearest segment. The last test
 * builds a drifting clock with lost pulses and lost time lines and checks every reading against
 * that piecewise line.
 */
#include "MapFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "CDataMapStorage.h"
#include "NumberText.h"

namespace {

struct Cell {
  std::string name;
  double number;
};
struct Row {
  double time;
  std::vector<Cell> cells;
};

// A store holding exactly these rows (in this order within equal times), each value a number.
void Fill(CDataMapStorage& store, const std::vector<Row>& rows) {
  // Rows are inserted in list order, and the multimap keeps that order among equal times.
  for (const Row& row : rows) {
    DataRow values;
    for (const Cell& cell : row.cells) {
      // Only the number is set; the column's type is recorded separately as a number.
      DataValue v;
      v.number = cell.number;
      values.emplace(cell.name, v);
      ++store.valueCounts[cell.name];
      // emplace leaves an existing type entry as it is.
      store.valueTypes.emplace(cell.name, kNumberValue);
    }
    store.rows.insert({row.time, std::move(values)});
  }
}

// The rows as "time: name=value ..." lines, values of any type.
std::vector<std::string> Dump(const CDataMapStorage& store) {
  std::vector<std::string> out;
  for (const auto& row : store.rows) {
    // %.6g prints 500.5 as "500.5" and 500 as "500". Integers get an "i" suffix so they can be
    // told apart from numbers.
    std::string line = FormatText("%.6g:", row.first);
    for (const auto& value : row.second) {
      if (value.second.type == kTextValue) line += " " + value.first + "=" + value.second.text;
      else if (value.second.type == kIntegerValue) line += FormatText(" %s=%di", value.first.c_str(), value.second.integer);
      else line += FormatText(" %s=%.6g", value.first.c_str(), value.second.number);
    }
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(RemoveDataVars, RemovesTheNamesFromRowsAndColumns) {
  const std::vector<Row> rows = {{1, {{"a", 1}, {"b", 2}}}, {2, {{"b", 3}}}, {3, {{"c", 4}}}};
  struct Case {
    std::vector<std::string> args;
    int result;
    Lines rows;
    std::vector<std::string> columns;
  } cases[] = {
      {{}, -1, {"1: a=1 b=2", "2: b=3", "3: c=4"}, {"a", "b", "c"}},
      // b alone in the row at 2: that row goes.
      {{"b"}, 0, {"1: a=1", "3: c=4"}, {"a", "c"}},
      {{"b", "c", "nothere"}, 0, {"1: a=1"}, {"a"}},
      {{"a", "b", "c"}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    CDataMapStorage store;
    Fill(store, rows);
    // A format for "b" must disappear only when the call succeeds, as the last check shows.
    store.outputFormats["b"] = "%.1lf";
    EXPECT_EQ(RemoveDataVars(store, c.args), c.result);
    EXPECT_EQ(Dump(store), c.rows);
    std::vector<std::string> columns;
    for (const auto& entry : store.valueCounts) columns.push_back(entry.first);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(store.valueTypes.size(), c.columns.size());
    EXPECT_EQ(store.outputFormats.count("b"), c.result == 0 ? 0u : 1u);
  }
}

TEST(CDataMapStorage, RemoveVariablesForgetsColumnsButNotValues) {
  CDataMapStorage store;
  Fill(store, {{1, {{"a", 1}, {"b", 2}}}});
  // The format entry for "a" must go along with its count and type.
  store.outputFormats["a"] = "time";
  store.RemoveVariables({"a", "missing"});
  EXPECT_EQ(store.valueCounts.count("a"), 0u);
  EXPECT_EQ(store.valueTypes.count("a"), 0u);
  EXPECT_EQ(store.outputFormats.count("a"), 0u);
  EXPECT_EQ(store.valueCounts.at("b"), 1);
  // The row values themselves are not touched.
  EXPECT_EQ(Dump(store), (Lines{"1: a=1 b=2"}));
}

TEST(CDataMapStorage, ReplaceRowsMovesEveryRowInOrder) {
  CDataMapStorage store;
  Fill(store, {{7, {{"old", 1}}}});
  CDataMapStorage source;
  Fill(source, {{2, {{"x", 1}}}, {1, {{"y", 2}}}, {2, {{"x", 3}}}});
  // The store's own row at 7 is gone, and the source's rows arrive sorted by time with the two at
  // time 2 in their original order.
  store.ReplaceRows(source.rows);
  EXPECT_EQ(Dump(store), (Lines{"1: y=2", "2: x=1", "2: x=3"}));
  EXPECT_TRUE(source.rows.empty());
}

TEST(ReplaceRowTimes, MovesTheNamedValuesToTheTimeTheyHold) {
  CDataMapStorage store;
  Fill(store, {{100, {{"fixtime", 720}, {"depth", 3}, {"speed", 4}}},
               {150, {{"speed", 5}}},
               {300, {{"fixtime", 150}, {"depth", 6}}},
               {720, {{"mag", 1}}}});
  // Moving values between rows must not change any column count.
  const auto counts = store.valueCounts;
  // The values of fixtime and depth leave a row for a new row at the time fixtime holds. For
  // example, the row at 100 keeps speed=4 and the pair goes to 720, after mag. The row at 300 is
  // moved whole to 150.
  EXPECT_EQ(ReplaceTimes(store, {"fixtime", "depth"}), 0);
  // The row at 300 is moved too (it goes before a row that existed); the rows made by the call
  // stay where they were made, after the rows already at their times.
  EXPECT_EQ(Dump(store), (Lines{"100: speed=4", "150: speed=5", "150: depth=6 fixtime=150",
                                "720: mag=1", "720: depth=3 fixtime=720"}));
  EXPECT_EQ(store.valueCounts, counts);
}

TEST(ReplaceRowTimes, MovesWholeValuesAndLeavesRowsWithoutAUsableTime) {
  CDataMapStorage store;
  DataValue stamp;
  stamp.type = kIntegerValue;
  stamp.integer = 50;
  DataValue depth;
  depth.interpolated = 1;
  depth.number = 2.5;
  DataValue label = MakeTextValue("L1");
  DataValue noFix;
  noFix.number = std::nan("");
  store.rows.insert({10.0, DataRow{{"fixtime", stamp}, {"depth", depth}}});
  store.rows.insert({20.0, DataRow{{"fixtime", label}, {"depth", depth}}});
  store.rows.insert({30.0, DataRow{{"fixtime", noFix}, {"depth", depth}}});
  // An integer time is accepted. A text value or a NaN number leaves its row in place.
  ReplaceRowTimes(store, {"fixtime", "depth"});
  // An integer time moves its row there; text or a number that is no time leaves the row alone.
  EXPECT_EQ(Dump(store), (Lines{"20: depth=2.5 fixtime=L1", "30: depth=2.5 fixtime=nan",
                                "50: depth=2.5 fixtime=50i"}));
  // The moved value keeps its interpolated flag.
  EXPECT_EQ(store.rows.find(50.0)->second.find("depth")->second.interpolated, 1);

  // An empty list of names must leave all three rows alone.
  ReplaceRowTimes(store, {});
  EXPECT_EQ(store.rows.size(), 3u);
}

// Events (100, 500) and (110, 510) with rows before, between and after them.
const std::vector<Row> kTwoEvents = {{90, {{"mag", 1}}},
                                     {100, {{"pps", 1}, {"gpstime", 500}}},
                                     {105, {{"mag", 2}}},
                                     {110, {{"pps", 1}, {"gpstime", 510}}},
                                     {120, {{"mag", 3}}}};
const Lines kTwoEventsAligned = {"490: mag=1", "500: gpstime=500 pps=1", "505: mag=2",
                                 "510: gpstime=510 pps=1", "520: mag=3"};

TEST(AlignPPS, RowsFollowTheLinesThroughTheEventsInBothModes) {
  for (const char* mode : {"pps_first_time_after", "pps_first_pps_after"}) {
    CDataMapStorage store;
    Fill(store, kTwoEvents);
    // Arguments are the time variable, the pulse variable, the mode and the pulse value. "any"
    // accepts every pulse, and the fifth argument is not expected to change anything.
    EXPECT_EQ(AlignPPS(store, {"gpstime", "pps", mode, "any", "unused"}), 0);
    EXPECT_EQ(Dump(store), kTwoEventsAligned) << mode;
  }
}

// Each case gives the store's rows, the filter's arguments and the expected dump after alignment.
TEST(AlignPPS, EventCases) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<std::string> args;
    Lines aligned;
  } cases[] = {
      {"a pulse and its time in separate rows, time after pulse",
       {{90, {{"mag", 1}}},
        {100, {{"pps", 1}}},
        {100.5, {{"gpstime", 500}}},
        {110, {{"pps", 1}}},
        {110.5, {{"gpstime", 510}}}},
       {"gpstime", "pps", "pps_first_time_after"},
       {"490: mag=1", "500: pps=1", "500.5: gpstime=500", "510: pps=1", "510.5: gpstime=510"}},
      {"the time line before its pulse",
       {{99.5, {{"gpstime", 500}}}, {100, {{"pps", 1}}}, {109.5, {{"gpstime", 510}}},
        {110, {{"pps", 1}}}, {115, {{"mag", 1}}}},
       {"gpstime", "pps", "pps_first_pps_after"},
       {"499.5: gpstime=500", "500: pps=1", "509.5: gpstime=510", "510: pps=1", "515: mag=1"}},
      {"a time value of 0 or below is no event, first or later",
       {{95, {{"pps", 1}, {"gpstime", 0}}},
        {100, {{"pps", 1}, {"gpstime", 500}}},
        {105, {{"pps", 1}, {"gpstime", -3}}},
        {110, {{"pps", 1}, {"gpstime", 510}}}},
       {"gpstime", "pps", "pps_first_time_after", "any"},
       {"495: gpstime=0 pps=1", "500: gpstime=500 pps=1", "505: gpstime=-3 pps=1",
        "510: gpstime=510 pps=1"}},
      {"two events at one row time: the second is dropped",
       {{100, {{"pps", 1}, {"gpstime", 500}}},
        {100, {{"pps", 1}, {"gpstime", 507}}},
        {110, {{"pps", 1}, {"gpstime", 510}}},
        {111, {{"mag", 1}}}},
       {"gpstime", "pps", "pps_first_time_after"},
       {"500: gpstime=500 pps=1", "500: gpstime=507 pps=1", "510: gpstime=510 pps=1", "511: mag=1"}},
      {"only pulses of the given value count",
       {{100, {{"pps", 1}, {"gpstime", 500}}},
        {104, {{"pps", 1}, {"gpstime", 900}}},
        {110, {{"pps", 1}, {"gpstime", 510}}}},
       {"gpstime", "pps", "pps_first_time_after", "1"},
       // Numbers carry no integer field, so with a value given no pulse row counts here.
       {"100: gpstime=500 pps=1", "104: gpstime=900 pps=1", "110: gpstime=510 pps=1"}},
      {"the line of the last segment goes on past a pulse left without a time",
       {{100, {{"pps", 1}, {"gpstime", 500}}},
        {110, {{"pps", 1}, {"gpstime", 520}}},
        {115, {{"pps", 1}}},
        {120, {{"mag", 1}}}},
       {"gpstime", "pps", "pps_first_time_after"},
       {"500: gpstime=500 pps=1", "520: gpstime=520 pps=1", "530: pps=1", "540: mag=1"}},
  };
  for (const Case& c : cases) {
    CDataMapStorage store;
    Fill(store, c.rows);
    EXPECT_EQ(AlignPPS(store, c.args), 0) << c.what;
    EXPECT_EQ(Dump(store), c.aligned) << c.what;
    // None of these cases may leave a message.
    EXPECT_EQ(store.message, "") << c.what;
  }
}

TEST(AlignPPS, IntegerPulseValuesAreTestedAgainstTheGivenValue) {
  CDataMapStorage store;
  auto pulse = [](int v) {
    DataValue value;
    value.type = kIntegerValue;
    value.integer = v;
    return value;
  };
  DataValue t;
  t.number = 500;
  store.rows.insert({100.0, DataRow{{"pps", pulse(1)}, {"gpstime", t}}});
  t.number = 900;
  store.rows.insert({104.0, DataRow{{"pps", pulse(0)}, {"gpstime", t}}});
  t.number = 510;
  store.rows.insert({110.0, DataRow{{"pps", pulse(1)}, {"gpstime", t}}});
  // The pulse of 0 at 104 is not an event, so 104 lies on the line from (100, 500) to (110, 510)
  // and maps to 504.
  EXPECT_EQ(AlignPPS(store, {"gpstime", "pps", "pps_first_time_after", "1"}), 0);
  EXPECT_EQ(Dump(store), (Lines{"500: gpstime=500 pps=1i", "504: gpstime=900 pps=0i",
                                "510: gpstime=510 pps=1i"}));
}

TEST(AlignPPS, TooFewArgumentsOrEventsLeaveTheTimes) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<std::string> args;
    int result;
  } cases[] = {
      {"two arguments", kTwoEvents, {"gpstime", "pps"}, -1},
      {"no event", {{90, {{"mag", 1}}}, {100, {{"pps", 1}}}, {120, {{"mag", 3}}}},
       {"gpstime", "pps", "pps_first_time_after"}, 0},
      {"one event", {{90, {{"mag", 1}}}, {100, {{"pps", 1}, {"gpstime", 500}}}, {120, {{"mag", 3}}}},
       {"gpstime", "pps", "pps_first_time_after"}, 0},
      {"one usable event", {{100, {{"pps", 1}, {"gpstime", 500}}}, {110, {{"pps", 1}, {"gpstime", 0}}}},
       {"gpstime", "pps", "other"}, 0},
      {"an empty store", {}, {"gpstime", "pps", "pps_first_time_after"}, 0},
  };
  for (const Case& c : cases) {
    CDataMapStorage store;
    Fill(store, c.rows);
    const Lines before = Dump(store);
    EXPECT_EQ(AlignPPS(store, c.args), c.result) << c.what;
    EXPECT_EQ(Dump(store), before) << c.what;
  }
}

// A pulse whose time line is missing would take the next pulse's time: two events with one
// time, and every row between them at that time.
TEST(AlignPPS, APulseWithoutItsOwnTimeIsLeftOutAndCounted) {
  CDataMapStorage store;
  Fill(store, {{100, {{"pps", 1}}},
               {100.2, {{"gpstime", 500}}},
               {101, {{"pps", 1}}},
               {101.5, {{"mag", 7}}},
               {102, {{"pps", 1}}},
               {102.2, {{"gpstime", 502}}},
               {103, {{"pps", 1}}},
               {103.2, {{"gpstime", 503}}}});
  EXPECT_EQ(AlignPPS(store, {"gpstime", "pps", "pps_first_time_after"}), 0);
  // Events are (100, 500), (102, 502) and (103, 503); the pulse at 101 lies on the first line and
  // maps to 501.
  EXPECT_EQ(Dump(store), (Lines{"500: pps=1", "500.2: gpstime=500", "501: pps=1", "501.5: mag=7",
                                "502: pps=1", "502.2: gpstime=502", "503: pps=1", "503.2: gpstime=503"}));
  // The unpaired pulse is reported in store.message.
  EXPECT_EQ(store.message, "AlignPPS: 1 pulses without a time of their own left out\n");
}

// A logger clock that runs fast by a varying rate, a receiver that sends one pulse a second and,
// 0.3 s later by the logger, the pulse's time; some pulses and some time lines are lost. The
// pulses that kept their time lines are the events, and every row lies on the line through the
// events around it.
struct Event {
  // A pulse's logger time paired with the GPS second it marks.
  double loggerTime;
  double gpsTime;
};

// s seconds after GPS 1000, the logger reads 37 + 1.002 s + 1e-5 s^2. At s = 19 that is about
// 56.04, so the rate grows over the run.
double LoggerClock(double gps) {
  const double s = gps - 1000.0;
  return 37.0 + s * 1.002 + 1e-5 * s * s;
}

// j is the first event from index 1 whose logger time is not below t, capped at the last event.
// Times before the first event or after the last therefore use the end segments. At least two
// events are needed.
double Expected(const std::vector<Event>& events, double t) {
  std::size_t j = 1;
  while (j + 1 < events.size() && events[j].loggerTime < t) ++j;
  const Event& a = events[j - 1];
  const Event& b = events[j];
  return a.gpsTime + (t - a.loggerTime) * (b.gpsTime - a.gpsTime) / (b.loggerTime - a.loggerTime);
}

TEST(AlignPPS, ADriftingClockWithLostPulsesAndTimeLines) {
  // Pulses are lost only in the first mode, and time lines are lost in both.
  const std::vector<int> lostPulses = {4, 9, 10};
  const std::vector<int> lostTimes = {6, 13, 14};
  auto lost = [](const std::vector<int>& list, int k) {
    for (int l : list)
      if (l == k) return true;
    return false;
  };
  struct Mode {
    const char* name;
    double timeDelay;  // logger seconds from the pulse to its time line
    bool losePulses;
  } modes[] = {{"pps_first_time_after", 0.3, true}, {"pps_first_pps_after", -0.3, false}};
  for (const Mode& mode : modes) {
    CDataMapStorage store;
    std::vector<Event> events;
    int unpaired = 0;
    for (int k = 0; k < 20; ++k) {
      const double gps = 1000.0 + k;
      const double pulseAt = LoggerClock(gps);
      const bool pulse = !(mode.losePulses && lost(lostPulses, k));
      const bool time = !lost(lostTimes, k);
      // The pulse is stored as the integer 0, which "any" accepts.
      if (pulse) AddNumberValue(kIntegerValue, &store, "pps", pulseAt, 0);
      // The time line comes 0.3 logger seconds after the pulse in the first mode and 0.3 before it
      // in the second.
      if (time) AddNumberValue(kNumberValue, &store, "gpstime", pulseAt + mode.timeDelay, gps);
      if (pulse && time) events.push_back({pulseAt, gps});
      if (pulse && !time) ++unpaired;
    }
    // Magnetometer readings every 0.25 s of the logger, from before the first pulse to after the
    // last one.
    std::vector<double> readings;
    // Steps of 0.25 are exact in binary. Each reading's value keeps its logger time after its row
    // is moved, which the check below uses.
    for (double t = 36.0; t < 60.0; t += 0.25) {
      AddNumberValue(kNumberValue, &store, "mag", t, t);
      readings.push_back(t);
    }
    ASSERT_EQ(AlignPPS(store, {"gpstime", "pps", mode.name, "any"}), 0);

    std::size_t seen = 0;
    for (const auto& row : store.rows) {
      auto mag = row.second.find("mag");
      if (mag == row.second.end()) continue;
      const double loggerTime = mag->second.number;
      // A reading at logger time t must land exactly on the line through its surrounding events.
      EXPECT_NEAR(row.first, Expected(events, loggerTime), 1e-9) << mode.name << " " << loggerTime;
      ++seen;
    }
    EXPECT_EQ(seen, readings.size());
    for (const Event& e : events) {
      // Each event's pulse row must sit exactly at its GPS second.
      auto at = store.rows.equal_range(e.gpsTime);
      bool pulseThere = false;
      for (auto it = at.first; it != at.second; ++it) pulseThere |= it->second.count("pps") > 0;
      EXPECT_TRUE(pulseThere) << mode.name << " pulse at " << e.gpsTime;
    }
    // A message is expected only in the mode that loses pulses.
    const std::string message =
        mode.losePulses ? FormatText("AlignPPS: %d pulses without a time of their own left out\n", unpaired)
                        : std::string();
    EXPECT_EQ(store.message, message) << mode.name;
  }
}

}  // namespace
