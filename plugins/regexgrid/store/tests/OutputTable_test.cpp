#include "OutputTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "OutputFormat.h"
#include "StoreTestValues.h"

namespace {

const double T0 = 86400 + 36000;  // 03/01/80 10:00:00

// Two survey lines with a text line name, an angle with its own format, a value printed as date
// and time, an interpolated angle, and a row whose main variable is interpolated.
void FillSurvey(CDataMapStorage& store) {
  store.numberFormat = "%.3lf";
  store.lineVariable = "line";
  store.mainVariable = "mag";
  store.showInterval = "true";
  store.SetOutputTimeShift("-2:30:00");
  store.SetFormats({{"hdg", "%.1lf"}, {"fix", "time"}});
  store.Add("line", T0, MakeTextValue("A"));
  store.Add("mag", T0, NumberValue(48000.5));
  store.Add("hdg", T0, NumberValue(350, kAngle360Value));
  store.Add("line", T0 + 1, MakeTextValue("A"));
  store.Add("mag", T0 + 1, NumberValue(48001.25));
  store.Add("hdg", T0 + 1, NumberValue(355, kAngle360Value, 1));
  store.Add("line", T0 + 2, MakeTextValue("A"));
  store.Add("mag", T0 + 2, NumberValue(48002, kNumberValue, 1));
  store.Add("line", T0 + 3, MakeTextValue("B"));
  store.Add("mag", T0 + 3, NumberValue(48003));
  store.Add("hdg", T0 + 3, NumberValue(10, kAngle360Value));
  store.Add("fix", T0 + 3, NumberValue(T0 + 0.25));
  store.Add("mag", T0 + 4, NumberValue(1));
}

TEST(OutputTable, GriddingTableBytes) {
  CDataMapStorage store;
  FillSurvey(store);
  MessageCountMap messages;
  int written = 0;
  EXPECT_EQ(
      "interval(sec)\tfix_date\tfix_time\thdg\tline\tmag\tdate time\n"
      "0.0\t*\t*\t350.0\tA\t48000.500\t 03/01/80 07:30:00.000\n"
      "1.00000\t*\t*\t355.0\tA\t48001.250\t 03/01/80 07:30:01.000\n"
      "0.0\t03/01/80\t07:30:00.250\t10.0\tB\t48003.000\t 03/01/80 07:30:03.000\n"
      "1.00000\t*\t*\t*\t*\t1.000\t 03/01/80 07:30:04.000\n",
      OutputTableText(store, messages, &written));
  EXPECT_EQ(4, written);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(0, store.writeError);
}

TEST(OutputTable, XyzTableBytes) {
  CDataMapStorage store;
  FillSurvey(store);
  store.xyzOutput = 1;
  store.baseDate = T0 - 100;
  MessageCountMap messages;
  int written = 0;
  EXPECT_EQ(
      "/\ttime(seconds)\tinterval(sec)\tfix_date\tfix_time\thdg\tline\tmag\tdate time\n"
      "LINE A\n"
      "100.00000\t0.0\t*\t*\t350.0\tA\t48000.500\t 03/01/80 07:30:00.000\n"
      "101.00000\t1.00000\t*\t*\t355.0\tA\t48001.250\t 03/01/80 07:30:01.000\n"
      "LINE B\n"
      "103.00000\t0.0\t03/01/80\t07:30:00.250\t10.0\tB\t48003.000\t 03/01/80 07:30:03.000\n"
      "104.00000\t1.00000\t*\t*\t*\t*\t1.000\t 03/01/80 07:30:04.000\n",
      OutputTableText(store, messages, &written));
  EXPECT_EQ(4, written);
}

TEST(OutputTable, LineZeroAndEarlyTimes) {
  CDataMapStorage store;
  store.xyzOutput = 1;
  store.lineVariable = "line";
  store.SetOutputTimeShift("-2:30:00");
  store.Add("x", 100, NumberValue(1));
  store.Add("line", 200, MakeTextValue("L1"));
  MessageCountMap messages;
  int written = 0;
  EXPECT_EQ(
      "/\tline\tx\tdate time\n"
      "LINE 0\n"
      "*\t1.00000\t  \n"
      "LINE L1\n"
      "L1\t*\t  \n",
      OutputTableText(store, messages, &written));
}

TEST(OutputTable, EmptyStoreWritesTheHeaderOnly) {
  CDataMapStorage store;
  MessageCountMap messages;
  int written = -1;
  EXPECT_EQ("date time\n", OutputTableText(store, messages, &written));
  EXPECT_EQ(0, written);
}

TEST(OutputTable, CellsByValueType) {
  CDataMapStorage store;
  DataValue i;
  i.type = kIntegerValue;
  i.integer = -42;
  store.Add("i", 1e6, i);
  store.Add("s", 1e6, MakeTextValue("text"));
  store.Add("odd", 1e6, NumberValue(3, 9));
  store.Add("n", 1e6, NumberValue(2.5));
  store.Add("n", 1e6 + 1, i);  // an integer in a number column prints as an integer
  store.Add("i", 1e6 + 1, NumberValue(2.5));
  MessageCountMap messages;
  int written = 0;
  EXPECT_EQ(
      "i\tn\todd\ts\tdate time\n"
      "-42\t2.50000\t*\ttext\t 03/11/80 13:46:40.000\n"
      "2.50000\t-42\t*\t*\t 03/11/80 13:46:41.000\n",
      OutputTableText(store, messages, &written));
}

TEST(OutputTable, BadFormatsAreReplaced) {
  CDataMapStorage store;
  store.numberFormat = "%s %s";
  store.SetFormats({{"a", "%s"}, {"b", "%n%f"}, {"c", "%d"}, {"t", "%d"}, {"w", "%*d"}});
  DataValue i;
  i.type = kIntegerValue;
  i.integer = 7;
  store.Add("a", 86400, NumberValue(1.5));
  store.Add("b", 86400, NumberValue(2.5));
  store.Add("c", 86400, i);
  store.Add("t", 86400, MakeTextValue("x"));
  store.Add("w", 86400, i);
  MessageCountMap messages;
  int written = 0;
  EXPECT_EQ("a\tb\tc\tt\tw\tdate time\n1.50000\t2.50000\t7\tx\t7\t 03/01/80 00:00:00.000\n",
            OutputTableText(store, messages, &written));
  EXPECT_EQ(1, messages["Invalid output format \"%s %s\""]);
  EXPECT_EQ(1, messages["Invalid output format \"%s\" of variable \"a\""]);
  EXPECT_EQ(1, messages["Invalid output format \"%n%f\" of variable \"b\""]);
  EXPECT_EQ(1, messages["Invalid output format \"%d\" of variable \"t\""]);
  EXPECT_EQ(1, messages["Invalid output format \"%*d\" of variable \"w\""]);
  EXPECT_EQ(0u, messages.count("Invalid output format \"%d\" of variable \"c\""));
}

struct FormatCase {
  const char* format;
  FormatKind kind;
  const char* normalised;  // nullptr: refused
};

TEST(OutputFormat, Validation) {
  const FormatCase cases[] = {
      {"%.5lf", FormatKind::Number, "%.5f"},
      {"%10.3e m", FormatKind::Number, "%10.3e m"},
      {"%-+#08.2Lf", FormatKind::Number, "%-+#08.2f"},
      {"%g", FormatKind::Number, "%g"},
      {"%d", FormatKind::Number, nullptr},
      {"%s", FormatKind::Number, nullptr},
      {"%ld", FormatKind::Integer, "%d"},
      {"%05x", FormatKind::Integer, "%05x"},
      {"%%%d", FormatKind::Integer, "%%%d"},
      {"%f", FormatKind::Integer, nullptr},
      {"%-10s|", FormatKind::Text, "%-10s|"},
      {"%.3s", FormatKind::Text, "%.3s"},
      {"%d", FormatKind::Text, nullptr},
      {"%n", FormatKind::Integer, nullptr},
      {"%*d", FormatKind::Integer, nullptr},
      {"%.*f", FormatKind::Number, nullptr},
      {"%d %d", FormatKind::Integer, nullptr},
      {"no conversion", FormatKind::Number, nullptr},
      {"100%%", FormatKind::Number, nullptr},
      {"%", FormatKind::Number, nullptr},
      {"%5.", FormatKind::Number, nullptr},
      {"%p", FormatKind::Integer, nullptr},
      {"", FormatKind::Number, nullptr},
  };
  for (const FormatCase& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(c.normalised != nullptr, ValidateOutputFormat(c.format, c.kind, &out)) << c.format;
    if (c.normalised) {
      EXPECT_EQ(c.normalised, out) << c.format;
    }
  }
}

TEST(OutputTable, FormulasOnDump) {
  CDataMapStorage store;
  store.evaluateOnDump = 1;
  store.numberFormat = "%.1f";
  store.Add("x", 86400, NumberValue(2));
  store.Add("x", 86401, NumberValue(3));
  store.AddFormula("double", "x * k");
  store.AddFormula("bad", "x + {}");
  store.AddFormula("uses", "double + 1");  // formula results are not inputs while writing
  store.AddFormula("flag", "x > 2");        // no number: 0.0, counted
  store.AppendFormulaPrelude("k = 2\n");
  MessageCountMap messages;
  int written = 0;
  EXPECT_EQ(
      "x\tdouble\tbad\tuses\tflag\tdate time\n"
      "2.0\t4.0\t*\t*\t0.0\t 03/01/80 00:00:00.000\n"
      "3.0\t6.0\t*\t*\t0.0\t 03/01/80 00:00:01.000\n",
      OutputTableText(store, messages, &written));
  EXPECT_EQ(2, messages["Cannot evaluate variable \"bad\""]);
  EXPECT_EQ(2, messages["Cannot evaluate variable \"uses\""]);
  EXPECT_EQ(2, messages["Variable \"flag\" gave no number, 0 stored"]);
  EXPECT_EQ(0u, store.valueCounts.count("double"));
}

TEST(OutputTable, CompleteRowsOnlyInPieces) {
  CDataMapStorage store;
  store.outputMode = "true";
  for (int t = 1; t <= 15; ++t) store.Add("x", 86400 + t, NumberValue(t, kNumberValue, 1));
  store.Add("y", 86400 + 15, NumberValue(0));
  for (int t = 1; t <= 14; ++t) store.Add("y", 86400 + t, NumberValue(0));
  store.Add("x", 86400 + 16, NumberValue(16));  // incomplete: not written
  MessageCountMap messages;
  TableSeam seam;
  int written = 0;
  OutputTableText(store, messages, &written, &seam);
  EXPECT_EQ(15, written);
  // The rows are written as they are: the writer keeps nothing of them.
  EXPECT_EQ(1, store.rows.find(86405.0)->second.at("x").interpolated);
  EXPECT_EQ(16u, store.rows.size());

  store.rows.clear();
  store.Add("x", 86400 + 16, NumberValue(16));
  store.Add("y", 86400 + 16, NumberValue(0));
  EXPECT_EQ("16.00000\t0.00000\t 03/01/80 00:00:16.000\n", OutputTableText(store, messages, &written, &seam, 1));
  EXPECT_EQ(1, written);
}

TEST(OutputTable, WriteErrorsAreReported) {
  FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  CDataMapStorage store;
  for (int t = 1; t <= 3; ++t) store.Add("x", 86400 + t, NumberValue(t));
  MessageCountMap messages;
  EXPECT_EQ(3, WriteOutputTable(messages, nullptr, store, full, 0));
  std::fclose(full);
  EXPECT_EQ(1, store.writeError);
  EXPECT_EQ(1, messages[kOutputWriteErrorMessage]);
}

}  // namespace
