/*
 * Unit tests for CDataMapStorage. They cover how values are placed into rows of a shared time, the
 * cost of that placement in row visits, time rounding, variable types, NaN times, AddToRow,
 * detection of the xyz extension, time-shift parsing, what Clear keeps, formulas and formats, the
 * record helpers, and the statistics table. PlainStore replays the placement rule naively as a
 * reference to compare against the store.
 */
#include "CDataMapStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Leaves DataValue's default type; the type test below shows a row value built this way as
// kNumberValue.
DataValue Number(double v) {
  DataValue value;
  value.number = v;
  return value;
}

DataValue Integer(int v) {
  DataValue value;
  value.type = kIntegerValue;
  value.integer = v;
  return value;
}

// The rows at one time, in their order, as "name=number" lists.
std::vector<std::string> RowsAt(const CDataMapStorage& store, double t) {
  std::vector<std::string> out;
  auto range = store.rows.equal_range(t);
  for (auto it = range.first; it != range.second; ++it) {
    std::string text;
    // Numbers are truncated to int, and names appear in the row's own iteration order.
    for (const auto& v : it->second) text += v.first + "=" + std::to_string(static_cast<int>(v.second.number)) + " ";
    out.push_back(text);
  }
  return out;
}

// x and y fill the first row at time 5. The second x finds that row already holding x, so it
// starts a new row.
TEST(CDataMapStorage, ValuesShareARowUntilANameRepeats) {
  CDataMapStorage store;
  store.Add("x", 5, Number(1));
  store.Add("y", 5, Number(2));
  store.Add("x", 5, Number(3));
  EXPECT_EQ((std::vector<std::string>{"x=1 y=2 ", "x=3 "}), RowsAt(store, 5));
  EXPECT_EQ(2, store.valueCounts["x"]);
  EXPECT_EQ(1, store.valueCounts["y"]);
  EXPECT_EQ(3, store.addCount);
}

// y at time 5 goes into both rows, yet valueCounts counts it once: one count per Add call, not per
// row filled.
TEST(CDataMapStorage, AValueLandsInEveryRowOfItsTimeThatLacksIt) {
  CDataMapStorage store;
  store.Add("x", 5, Number(1));
  store.Add("x", 5, Number(2));
  store.Add("y", 5, Number(7));
  EXPECT_EQ((std::vector<std::string>{"x=1 y=7 ", "x=2 y=7 "}), RowsAt(store, 5));
  EXPECT_EQ(1, store.valueCounts["y"]);
}

// The placement rule played literally over plain rows: a value goes into every row of its time
// that lacks the name, else into a new last row of that time.
struct PlainStore {
  std::map<double, std::vector<std::map<std::string, int>>> rows;
  void Add(const std::string& name, double t, int v) {
    bool placed = false;
    // emplace inserts only when the name is absent, and every row of the time is tried.
    for (auto& row : rows[t])
      if (row.emplace(name, v).second) placed = true;
    if (!placed) rows[t].push_back({{name, v}});
  }
};

std::vector<std::map<std::string, int>> StoredRowsAt(const CDataMapStorage& store, double t) {
  std::vector<std::map<std::string, int>> out;
  auto range = store.rows.equal_range(t);
  for (auto it = range.first; it != range.second; ++it) {
    std::map<std::string, int> row;
    for (const auto& v : it->second) row[v.first] = static_cast<int>(v.second.number);
    out.push_back(row);
  }
  return out;
}

TEST(CDataMapStorage, ManyValuesAtOneTimeArePlacedByTheRule) {
  // A log without time fields: every value at one time, names in an irregular order; then a
  // value put into an early row by other means, and values at another time in between.
  CDataMapStorage store;
  PlainStore plain;
  const char* const names[] = {"a", "b", "c", "d"};
  // A fixed-seed linear congruential generator keeps the name order irregular but the same on
  // every run.
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  // The last 40 values are all "a": the last rows lack the other names.
  for (int i = 0; i < 2000; ++i) {
    const std::string name = i < 1960 ? names[next() % 4] : "a";
    store.Add(name, 0.0, Number(i));
    plain.Add(name, 0.0, i);
  }
  EXPECT_EQ(plain.rows[0.0], StoredRowsAt(store, 0.0));
  // A visit for every row that receives a value, and one more per value at most.
  std::size_t stored = 0;
  for (const auto& row : store.rows) stored += row.second.size();
  // The bound is the total number of stored values plus one extra visit per Add.
  EXPECT_LE(store.addRowVisits, static_cast<long long>(stored + 2000));

  // The last row gets "c": the rows lacking "c" are no longer the last ones.
  auto last = std::prev(store.rows.end());
  // Both of the last two rows lack c. After AddToRow, only the last row has c, so rows lacking c
  // are no longer a tail, and later Adds of c must still reach the earlier row.
  ASSERT_EQ(0u, last->second.count("c"));
  ASSERT_EQ(0u, std::prev(last)->second.count("c"));
  store.AddToRow(last, "c", Number(-1));
  plain.rows[0.0].back()["c"] = -1;
  for (int i = 2000; i < 2600; ++i) {
    const std::string name = names[next() % 4];
    // From i = 2100, about one value in seven goes to time 1.0. The second next() runs only then,
    // because && short-circuits.
    const double t = i >= 2100 && next() % 7 == 0 ? 1.0 : 0.0;
    store.Add(name, t, Number(i));
    plain.Add(name, t, i);
  }
  for (double t : {0.0, 1.0}) EXPECT_EQ(plain.rows[t], StoredRowsAt(store, t)) << "time " << t;
}

TEST(CDataMapStorage, ValuesAtOneTimeCostAFewRowVisitsEach) {
  // Each value looks at the rows that receive it and at most one more, however many rows share
  // its time (looking at every row of the time made n values cost n * n / 2 visits).
  const int n = 20000;
  CDataMapStorage one;
  // Each x finds every row at time 0 already holding x, so it starts a row: n rows within 2n
  // visits.
  for (int i = 0; i < n; ++i) one.Add("x", 0.0, Number(i));
  EXPECT_EQ(static_cast<std::size_t>(n), one.rows.size());
  EXPECT_LE(one.addRowVisits, 2LL * n);

  CDataMapStorage pairs;
  for (int i = 0; i < n; ++i) {
    pairs.Add("x", 0.0, Number(i));
    pairs.Add("y", 0.0, Number(i));
  }
  ASSERT_EQ(static_cast<std::size_t>(n), pairs.rows.size());
  // Each y fills the row its x just started, so the last row holds y = n - 1.
  EXPECT_EQ(n - 1, static_cast<int>(std::prev(pairs.rows.end())->second.at("y").number));
  EXPECT_LE(pairs.addRowVisits, 4LL * n);
}

TEST(CDataMapStorage, RoundOffSnapsTimes) {
  CDataMapStorage store;
  // roundOff 10 snaps times to tenths: 12.36 and 12.44 both become 12.4 and share one row. A
  // roundOff of 0 or below leaves times as given.
  store.roundOff = 10;
  store.Add("x", 12.36, Number(1));
  store.Add("y", 12.44, Number(2));
  ASSERT_EQ(1u, store.rows.size());
  EXPECT_DOUBLE_EQ(12.4, store.rows.begin()->first);

  for (double r : {0.0, -1.0}) {
    CDataMapStorage plain;
    plain.roundOff = r;
    plain.Add("x", 12.36, Number(1));
    EXPECT_EQ(12.36, plain.rows.begin()->first);
  }
}

TEST(CDataMapStorage, TheFirstValueFixesTheVariableType) {
  CDataMapStorage store;
  store.Add("n", 1, Integer(4));
  // The variable type stays that of the first value, while the stored value keeps its own type.
  store.Add("n", 2, Number(4.5));
  EXPECT_EQ(kIntegerValue, store.valueTypes["n"]);
  EXPECT_EQ(kNumberValue, store.rows.find(2.0)->second["n"].type);
  DataValue odd = Number(1);
  // An unknown type code is recorded all the same.
  odd.type = 9;
  store.Add("odd", 3, odd);
  EXPECT_EQ(9, store.valueTypes["odd"]);
}

TEST(CDataMapStorage, ANaNTimeIsNotStoredNorCounted) {
  CDataMapStorage store;
  store.Add("x", std::numeric_limits<double>::quiet_NaN(), Number(1));
  store.roundOff = 10;
  // A NaN time is rejected with rounding on too, while an infinite time is stored and counted.
  store.Add("x", std::numeric_limits<double>::quiet_NaN(), Number(1));
  EXPECT_TRUE(store.rows.empty());
  EXPECT_EQ(0u, store.valueCounts.count("x"));
  EXPECT_EQ(0u, store.valueTypes.count("x"));
  // addCount is what a file "added": a value that was not stored is not among them.
  EXPECT_EQ(0, store.addCount);
  store.Add("x", std::numeric_limits<double>::infinity(), Number(1));
  EXPECT_EQ(1, store.addCount);
  EXPECT_EQ(1u, store.rows.size());
}

TEST(CDataMapStorage, AddToRowStoresIntoThatRowAlone) {
  CDataMapStorage store;
  store.Add("x", 5, Number(1));
  store.Add("x", 5, Number(2));
  auto second = std::next(store.rows.begin());
  store.AddToRow(second, "r", Number(7));
  // AddToRow writes into an existing name as well, and each call counts in valueCounts and
  // addCount.
  store.AddToRow(second, "x", Number(9));
  EXPECT_EQ(0u, store.rows.begin()->second.count("r"));
  EXPECT_EQ(7, second->second.at("r").number);
  EXPECT_EQ(9, second->second.at("x").number);
  EXPECT_EQ(2u, store.rows.size());
  EXPECT_EQ(1, store.valueCounts["r"]);
  EXPECT_EQ(3, store.valueCounts["x"]);
  EXPECT_EQ(4, store.addCount);
}

TEST(CDataMapStorage, IsXyzOutputLooksAtTheLastExtension) {
  struct Case {
    const char* name;
    int expected;
  } cases[] = {{"a.xyz", 1}, {"A.XyZ", 1}, {"a.b.XYZ", 1}, {"a.xyzw", 0}, {"xyz", 0}, {"a.xy", 0}, {"a.xyz.dat", 0}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, IsXyzOutput(c.name)) << c.name;
}

TEST(CDataMapStorage, OutputTimeShift) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"0:02:30.5", 150.5}, {"-2:00:00", -7200.0}, {"-2:30:00", -9000.0}, {"-0:00:30", -30.0},
      {"1:0:0\r\n", 3600.0}, {"1::2:3", 3723.0},  // empty pieces are dropped
  };
  for (const Case& c : cases) {
    CDataMapStorage store;
    store.SetOutputTimeShift(c.text);
    EXPECT_EQ(c.expected, store.outputTimeShift) << c.text;
  }
  // Anything other than exactly three pieces leaves the shift unchanged.
  for (const char* unchanged : {"1:30", "1:2:3:4", ""}) {
    CDataMapStorage store;
    store.outputTimeShift = 42;
    store.SetOutputTimeShift(unchanged);
    EXPECT_EQ(42, store.outputTimeShift) << unchanged;
  }
}

TEST(CDataMapStorage, ClearKeepsTheRunFields) {
  CDataMapStorage store;
  FILE* marker = stderr;
  store.message = "m";
  store.roundOff = 2;
  store.outputTimeShift = 3;
  store.outputFile = marker;
  store.xyzOutput = 1;
  store.numberFormat = "%g";
  store.mainVariable = "mag";
  store.baseDate = 100;
  store.evaluateOnDump = 1;
  store.Add("x", 1, Number(1));
  store.AddFormula("f", "x");
  // Clear returns 0 and keeps the run settings checked first. It resets the number format to
  // "%.5lf", baseDate to -1 and evaluateOnDump to 0, and empties rows, counts and formulas.
  EXPECT_EQ(0, store.Clear());
  EXPECT_EQ("m", store.message);
  EXPECT_EQ(2, store.roundOff);
  EXPECT_EQ(3, store.outputTimeShift);
  EXPECT_EQ(marker, store.outputFile);
  EXPECT_EQ(1, store.xyzOutput);
  EXPECT_EQ("%.5lf", store.numberFormat);
  EXPECT_EQ("", store.mainVariable);
  EXPECT_EQ(-1.0, store.baseDate);
  EXPECT_EQ(0, store.evaluateOnDump);
  EXPECT_EQ(0, store.addCount);
  EXPECT_TRUE(store.rows.empty());
  EXPECT_TRUE(store.valueCounts.empty());
  EXPECT_TRUE(store.formulaNames.empty());
}

TEST(CDataMapStorage, FormulasPreludeAndFormats) {
  CDataMapStorage store;
  // AddFormula returns -1, keeps duplicate names and stores the expression text unchanged,
  // whitespace included.
  EXPECT_EQ(-1, store.AddFormula("speed", " dist / dt\n"));
  EXPECT_EQ(-1, store.AddFormula("speed", "1"));
  EXPECT_EQ((std::vector<std::string>{"speed", "speed"}), store.formulaNames);
  EXPECT_EQ((std::vector<std::string>{" dist / dt\n", "1"}), store.formulaExpressions);
  EXPECT_EQ(1, store.AppendFormulaPrelude("a = 1\n"));
  EXPECT_EQ(1, store.AppendFormulaPrelude("b = 2"));
  EXPECT_EQ("a = 1\nb = 2", store.formulaPrelude);

  // A name's first non-empty format wins. An empty one sets nothing, so the second call can still
  // set lon.
  store.SetFormats({{"lat", "%.6lf"}, {"lon", ""}});
  store.SetFormats({{"lat", "%.2lf"}, {"lon", "%.7lf"}});
  EXPECT_EQ("%.6lf", store.outputFormats["lat"]);
  EXPECT_EQ("%.7lf", store.outputFormats["lon"]);
}

TEST(CDataMapStorage, RecordHelpers) {
  CDataMapStorage store;
  EXPECT_EQ(0, StoreRecord(&store, "line", 1, MakeTextValue("L1")));
  // AddNumberValue stores the value under the given type with interpolated 0.
  EXPECT_EQ(0, AddNumberValue(kAngle360Value, &store, "hdg", 1, 350));
  const DataRow& row = store.rows.begin()->second;
  EXPECT_EQ(kTextValue, row.at("line").type);
  EXPECT_EQ("L1", row.at("line").text);
  EXPECT_EQ(kAngle360Value, row.at("hdg").type);
  EXPECT_EQ(350, row.at("hdg").number);
  EXPECT_EQ(0, row.at("hdg").interpolated);
}

TEST(CDataMapStorage, PrintStatistics) {
  CDataMapStorage store;
  for (int i = 0; i < 5; ++i) store.Add("x", i, Number(i));
  store.Add("y", 10, Number(1));
  store.Add("y", 11, Number(1));
  // These rows bypass Add, so the counts do not see them. x shows 5 in its first column but 7 rows
  // in the second.
  store.rows.emplace(20, DataRow{{"x", Number(1)}});
  store.rows.emplace(21, DataRow{{"x", Number(1)}});
  store.valueCounts["never"] = 0;
  store.mainVariable = "mag";
  std::ostringstream out;
  EXPECT_EQ(0, store.PrintStatistics(out));
  std::string pad = "                    ";
  // Each field is padded to 20 characters.
  auto field = [&](const std::string& s) { return s + pad.substr(s.size()); };
  EXPECT_EQ("Main variable \"mag\" not found!\n\n" + field("Variable") + field("Row count ") + field("Int. count") +
                "\n" + field("never") + field("0") + field("0") + "\n" + field("x") + field("5") + field("7") + "\n" +
                field("y") + field("2") + field("2") + "\n",
            out.str());
}

}  // namespace
