#include "CDataMapStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
    for (const auto& v : it->second) text += v.first + "=" + std::to_string(static_cast<int>(v.second.number)) + " ";
    out.push_back(text);
  }
  return out;
}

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

TEST(CDataMapStorage, AValueLandsInEveryRowOfItsTimeThatLacksIt) {
  CDataMapStorage store;
  store.Add("x", 5, Number(1));
  store.Add("x", 5, Number(2));
  store.Add("y", 5, Number(7));
  EXPECT_EQ((std::vector<std::string>{"x=1 y=7 ", "x=2 y=7 "}), RowsAt(store, 5));
  EXPECT_EQ(1, store.valueCounts["y"]);
}

TEST(CDataMapStorage, RoundOffSnapsTimes) {
  CDataMapStorage store;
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
  store.Add("n", 2, Number(4.5));
  EXPECT_EQ(kIntegerValue, store.valueTypes["n"]);
  EXPECT_EQ(kNumberValue, store.rows.find(2.0)->second["n"].type);
  DataValue odd = Number(1);
  odd.type = 9;
  store.Add("odd", 3, odd);
  EXPECT_EQ(9, store.valueTypes["odd"]);
}

TEST(CDataMapStorage, ANaNTimeIsNotStoredNorCounted) {
  CDataMapStorage store;
  store.Add("x", std::numeric_limits<double>::quiet_NaN(), Number(1));
  store.roundOff = 10;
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
  EXPECT_EQ(-1, store.AddFormula("speed", " dist / dt\n"));
  EXPECT_EQ(-1, store.AddFormula("speed", "1"));
  EXPECT_EQ((std::vector<std::string>{"speed", "speed"}), store.formulaNames);
  EXPECT_EQ((std::vector<std::string>{" dist / dt\n", "1"}), store.formulaExpressions);
  EXPECT_EQ(1, store.AppendFormulaPrelude("a = 1\n"));
  EXPECT_EQ(1, store.AppendFormulaPrelude("b = 2"));
  EXPECT_EQ("a = 1\nb = 2", store.formulaPrelude);

  store.SetFormats({{"lat", "%.6lf"}, {"lon", ""}});
  store.SetFormats({{"lat", "%.2lf"}, {"lon", "%.7lf"}});
  EXPECT_EQ("%.6lf", store.outputFormats["lat"]);
  EXPECT_EQ("%.7lf", store.outputFormats["lon"]);
}

TEST(CDataMapStorage, RecordHelpers) {
  CDataMapStorage store;
  EXPECT_EQ(0, StoreRecord(&store, "line", 1, MakeTextValue("L1")));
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
  store.rows.emplace(20, DataRow{{"x", Number(1)}});
  store.rows.emplace(21, DataRow{{"x", Number(1)}});
  store.valueCounts["never"] = 0;
  store.mainVariable = "mag";
  std::ostringstream out;
  EXPECT_EQ(0, store.PrintStatistics(out));
  std::string pad = "                    ";
  auto field = [&](const std::string& s) { return s + pad.substr(s.size()); };
  EXPECT_EQ("Main variable \"mag\" not found!\n\n" + field("Variable") + field("Row count ") + field("Int. count") +
                "\n" + field("never") + field("0") + field("0") + "\n" + field("x") + field("5") + field("7") + "\n" +
                field("y") + field("2") + field("2") + "\n",
            out.str());
}

}  // namespace
