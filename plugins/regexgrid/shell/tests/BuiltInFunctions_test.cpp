// The built-in functions: the time functions of "aggvar" variables (directly, through their
// registry and through the data-file parser) and function blocks run from a callbacks block.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltinFunctions.h"
#include "Layback.h"
#include "MapProjection.h"
#include "NumberText.h"
#include "ShellTestSupport.h"
#include "TaskFileInterpreter.h"
#include "TimeFunctions.h"

namespace {

struct Result {
  int code;
  int type;
  int interpolated;
  double number;
  int integer;
  std::string text;
};

// Calls a variable function with the captures (handed over in name order, as the parser does)
// and the input group names; the outputs start as garbage so that the preset shows.
Result CallWith(InternalVariableFunction function, const std::map<std::string, std::string>& captures,
                const std::vector<std::string>& inputs) {
  std::vector<const char*> names, values, inputNames;
  for (const auto& c : captures) {
    names.push_back(c.first.c_str());
    values.push_back(c.second.c_str());
  }
  for (const auto& i : inputs) inputNames.push_back(i.c_str());
  Result r{0, 2, 1, -99.0, 7, ""};
  char text[1024] = "stale";
  char message[1024] = {0};
  r.code = function(names.data(), values.data(), static_cast<int>(names.size()), inputNames.data(),
                    static_cast<int>(inputNames.size()), &r.type, &r.interpolated, &r.number,
                    &r.integer, text, sizeof text, message, sizeof message);
  r.text = text;
  EXPECT_EQ(message[0], '\0');  // the time functions never write a message
  return r;
}

const std::vector<std::string> kTimeInputs = {"D", "MO", "Y", "H", "MI", "S"};

struct TimeCase {
  const char* what;
  std::map<std::string, std::string> captures;
  std::vector<std::string> inputs;
  int code;
  double number;
};

TEST(ComputeTime, DateAndTimeGroups) {
  const double leapDay = SurveySeconds(1980, 2, 29);
  const TimeCase cases[] = {
      {"the base day",
       {{"D", "29"}, {"MO", "2"}, {"Y", "1980"}, {"H", "12"}, {"MI", "30"}, {"S", "15.5"}},
       kTimeInputs, 0, SurveySeconds(1980, 2, 29, 12, 30, 15.5)},
      {"no seconds captured",
       {{"D", "29"}, {"MO", "2"}, {"Y", "1980"}, {"H", "12"}, {"MI", "30"}},
       kTimeInputs, 0, leapDay + 45000},
      {"no seconds group named: a captured S is not read",
       {{"D", "29"}, {"MO", "2"}, {"Y", "1980"}, {"H", "12"}, {"MI", "30"}, {"S", "15.5"}},
       {"D", "MO", "Y", "H", "MI"}, 0, leapDay + 45000},
      {"two-digit year from 2000",
       {{"D", "15"}, {"MO", "06"}, {"Y", "14"}, {"H", "03"}, {"MI", "07"}, {"S", "19.25"}},
       kTimeInputs, 0, SurveySeconds(2014, 6, 15, 3, 7, 19.25)},
      {"two-digit year of the 1900s",
       {{"D", "31"}, {"MO", "12"}, {"Y", "95"}, {"H", "23"}, {"MI", "59"}, {"S", "59.999"}},
       kTimeInputs, 0, SurveySeconds(1995, 12, 31, 23, 59, 59.999)},
      {"late in the base's range",
       {{"D", "31"}, {"MO", "12"}, {"Y", "2099"}, {"H", "0"}, {"MI", "0"}},
       kTimeInputs, 0, SurveySeconds(2099, 12, 31)},
      {"before the base day",
       {{"D", "1"}, {"MO", "3"}, {"Y", "1901"}, {"H", "6"}, {"MI", "0"}},
       kTimeInputs, 0, SurveySeconds(1901, 3, 1, 6)},
      {"hour and minute beyond their ranges",
       {{"D", "1"}, {"MO", "3"}, {"Y", "1980"}, {"H", "25"}, {"MI", "75"}},
       kTimeInputs, 0, SurveySeconds(1980, 3, 1) + 25 * 3600 + 75 * 60},
      {"month 13: the time of day alone",
       {{"D", "29"}, {"MO", "13"}, {"Y", "1980"}, {"H", "12"}, {"MI", "30"}, {"S", "15.5"}},
       kTimeInputs, 0, 45015.5},
      {"day 0: the time of day alone",
       {{"D", "0"}, {"MO", "5"}, {"Y", "2001"}, {"H", "1"}, {"MI", "0"}},
       kTimeInputs, 0, 3600},
      {"31 February is 3 March",
       {{"D", "31"}, {"MO", "2"}, {"Y", "2001"}, {"H", "0"}, {"MI", "0"}},
       kTimeInputs, 0, SurveySeconds(2001, 3, 3)},
      {"whole numbers read as integers, seconds with a fraction",
       {{"D", "07x"}, {"MO", "6.9"}, {"Y", " 2014"}, {"H", "1"}, {"MI", "2"}, {"S", "3.75e0"}},
       kTimeInputs, 0, SurveySeconds(2014, 6, 7, 1, 2, 3.75)},
      {"groups other than the inputs are ignored",
       {{"A", "1"}, {"D", "1"}, {"MO", "3"}, {"Y", "1980"}, {"H", "0"}, {"MI", "0"}, {"Z", "9"}},
       kTimeInputs, 0, 86400},
      {"no minute group: no value",
       {{"D", "29"}, {"MO", "2"}, {"Y", "1980"}, {"H", "12"}, {"S", "15.5"}},
       kTimeInputs, -1, 0.0},
      {"fewer input names than the date needs",
       {{"D", "29"}, {"MO", "2"}, {"Y", "1980"}, {"H", "12"}, {"MI", "30"}},
       {"D", "MO", "Y", "H"}, -1, 0.0},
      {"no captures", {}, kTimeInputs, -1, 0.0},
  };
  for (const TimeCase& c : cases) {
    Result r = CallWith(int_ComputeTime, c.captures, c.inputs);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_DOUBLE_EQ(r.number, c.number) << c.what;
    EXPECT_EQ(r.type, kNumberValue) << c.what;
    EXPECT_EQ(r.interpolated, 0) << c.what;
    EXPECT_EQ(r.integer, 0) << c.what;
    EXPECT_EQ(r.text, "") << c.what;
  }
}

TEST(ComputeTime, ALaterCaptureOfTheSameNameReplacesTheEarlier) {
  const char* names[] = {"D", "MO", "Y", "H", "MI", "H"};
  const char* values[] = {"1", "3", "1980", "5", "0", "2"};
  const char* inputs[] = {"D", "MO", "Y", "H", "MI"};
  int type, interpolated, integer;
  double number;
  char text[8], message[8];
  EXPECT_EQ(int_ComputeTime(names, values, 6, inputs, 5, &type, &interpolated, &number, &integer, text,
                            sizeof text, message, sizeof message),
            0);
  EXPECT_DOUBLE_EQ(number, 86400 + 2 * 3600);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Every day for which the survey time base's leap rule holds, from 1 March 1901 to the end of
// 2099, against the tests' own Julian-day arithmetic.
TEST(ComputeMjdAndJd, EveryDayOfTheBaseRange) {
  int days = 0;
  for (int y = 1901; y <= 2099; ++y) {
    for (int m = y == 1901 ? 3 : 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysIn(y, m); ++d, ++days) {
        const long jdn = JulianDayNumber(y, m, d);
        const long mjd = jdn - 2400001;  // MJD 0 starts at 00:00 of the day of JD 2400000.5
        const double start = SurveySeconds(y, m, d);
        int year = 0, month = 0, day = 0;
        MjdToDate(mjd, year, month, day);
        ASSERT_EQ(year * 10000 + month * 100 + day, y * 10000 + m * 100 + d) << mjd;

        Result r = CallWith(int_ComputeMjdToDate, {{"mjd", std::to_string(mjd)}}, {"mjd"});
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(r.number, start) << y << "-" << m << "-" << d;
        // A Julian Day starts at noon: 00:00 is JDN - 0.5, and the whole calendar day up to the
        // next midnight belongs to the date.
        for (double f : {0.0, 0.999}) {
          r = CallWith(int_ComputeJDToDate, {{"jd", FormatText("%.4f", jdn - 0.5 + f)}}, {"jd"});
          ASSERT_EQ(r.code, 0);
          ASSERT_EQ(r.number, start) << jdn - 0.5 + f;
        }
        r = CallWith(int_ComputeJDToDate, {{"jd", FormatText("%.1f", jdn - 0.6)}}, {"jd"});
        ASSERT_EQ(r.number, start - 86400) << jdn - 0.6;
      }
    }
  }
  EXPECT_EQ(days, 72625);  // 1901-03-01 to 2099-12-31 inclusive
}

TEST(ComputeMjdAndJd, KnownDays) {
  int year = 0, month = 0, day = 0;
  MjdToDate(0, year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 18581117);
  MjdToDate(60000, year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20230225);
  EXPECT_EQ(CallWith(int_ComputeMjdToDate, {{"m", "44299"}}, {"m"}).number, 86400);
  EXPECT_EQ(CallWith(int_ComputeMjdToDate, {{"m", "44299.99"}}, {"m"}).number, 86400);  // fraction dropped
  EXPECT_EQ(CallWith(int_ComputeMjdToDate, {{"m", "44298"}}, {"m"}).number, 0);
  EXPECT_EQ(CallWith(int_ComputeJDToDate, {{"j", "2451544.5"}}, {"j"}).number, 626054400);
  EXPECT_EQ(CallWith(int_ComputeJDToDate, {{"j", "2451544.4"}}, {"j"}).number, 625968000);
}

TEST(ComputeMjdAndJd, TheDayGroupIsFoundByItsName) {
  const long mjd = JulianDayNumber(2014, 6, 15) - 2400001;
  // Groups that sort before the day group on the same line.
  const std::map<std::string, std::string> line = {
      {"checksum", "3F"}, {"day", "15"}, {"mjd", std::to_string(mjd)}, {"zone", "UTC"}};
  Result r = CallWith(int_ComputeMjdToDate, line, {"mjd"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.number, SurveySeconds(2014, 6, 15));
  r = CallWith(int_ComputeJDToDate, {{"a", "1"}, {"jd", "2456823.75"}}, {"jd"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.number, SurveySeconds(2014, 6, 15));
}

TEST(ComputeMjdAndJd, NoValueWithoutTheDay) {
  struct Case {
    InternalVariableFunction function;
    std::map<std::string, std::string> captures;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      {int_ComputeMjdToDate, {{"day", "15"}}, {"mjd"}},
      {int_ComputeMjdToDate, {{"mjd", "56823"}}, {}},
      {int_ComputeMjdToDate, {}, {"mjd"}},
      {int_ComputeJDToDate, {{"jd", "nan"}}, {"jd"}},
      {int_ComputeJDToDate, {{"jd", "-inf"}}, {"jd"}},
      {int_ComputeJDToDate, {{"day", "15"}}, {"jd"}},
  };
  for (const Case& c : cases) {
    Result r = CallWith(c.function, c.captures, c.inputs);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.number, 0.0);
    EXPECT_EQ(r.type, kNumberValue);
    EXPECT_EQ(r.text, "");
  }
  // Days far outside any survey still give a day and never overflow.
  EXPECT_EQ(CallWith(int_ComputeJDToDate, {{"jd", "1e300"}}, {"jd"}).code, 0);
  EXPECT_EQ(CallWith(int_ComputeMjdToDate, {{"mjd", "-99999999999"}}, {"mjd"}).code, 0);
}

TEST(VariableFunctionRegistry, HoldsTheThreeTimeFunctions) {
  VariableFunctionMap registry = CreateVariableFunctionRegistry();
  EXPECT_EQ(registry, (VariableFunctionMap{{"int_ComputeJDToDate", int_ComputeJDToDate},
                                           {"int_ComputeMjdToDate", int_ComputeMjdToDate},
                                           {"int_ComputeTime", int_ComputeTime}}));
  EXPECT_EQ(FindRegisteredFunction(registry, "int_ComputeTime"), int_ComputeTime);
  EXPECT_EQ(FindRegisteredFunction(registry, "int_computetime"), nullptr);
  EXPECT_EQ(FindRegisteredFunction(registry, ""), nullptr);
}

// A description of logger lines with separate date and time groups, a Modified and a Julian Day.
const char* const kLoggerVars =
    "aggvar stamp time int_ComputeTime none D MO Y H MI S\n"
    "aggvar mjdday none int_ComputeMjdToDate %.1lf mjd\n"
    "aggvar jdday,none,int_ComputeJDToDate,%.1lf,jd\n"
    "var v none\n";
const char* const kLoggerPattern =
    "(?<D>\\d+)\\.(?<MO>\\d+)\\.(?<Y>\\d+) \\s+ (?<H>\\d+):(?<MI>\\d+)?(?::(?<S>[\\d.]+))? \\s+"
    "mjd=(?<mjd>\\d+) \\s+ jd=(?<jd>[\\d.]+) \\s+ v=(?<v>[\\d.]+)";

TEST(AggvarTimeFunctions, ThroughTheParser) {
  auto d = ReadDescription("regexp\n" + std::string(kLoggerPattern) + "\nregexpend\n" + kLoggerVars + "end\n");
  const long mjd = JulianDayNumber(2014, 6, 15) - 2400001;
  std::string path = WriteTempFile(
      "logger.txt", FormatText("15.06.2014 12:30:15.5 mjd=%ld jd=%ld.02 v=1\n"
                               "16.6.14 00:00 mjd=%ld jd=%ld.5 v=2\n"
                               "17.06.2014 01: mjd=%ld jd=%ld.5 v=3\n",
                               mjd, mjd + 2400001, mjd + 1, mjd + 2400001, mjd + 2, mjd + 2400002));
  RecordingStore store;
  std::string error;
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &store, path, CreateVariableFunctionRegistry()), 0) << error;
  std::vector<std::string> got;
  for (const auto& r : store.records) got.push_back(FormatText("%s %.1f %.1f", r.name.c_str(), r.time, r.value.number));
  const double june15 = SurveySeconds(2014, 6, 15);
  const double stamp = SurveySeconds(2014, 6, 15, 12, 30, 15.5);
  EXPECT_EQ(got, (std::vector<std::string>{
                     FormatText("jdday %.1f %.1f", stamp, june15),
                     FormatText("mjdday %.1f %.1f", stamp, june15),
                     FormatText("v %.1f 1.0", stamp),
                     FormatText("jdday %.1f %.1f", june15 + 86400, june15 + 86400),
                     FormatText("mjdday %.1f %.1f", june15 + 86400, june15 + 86400),
                     FormatText("v %.1f 2.0", june15 + 86400),
                     // No minute on the third line: its time stays the line time without the stamp.
                     FormatText("jdday 0.0 %.1f", june15 + 2 * 86400),
                     FormatText("mjdday 0.0 %.1f", june15 + 2 * 86400),
                     "v 0.0 3.0",
                 }));
  EXPECT_TRUE(d->functionFailures.empty());  // the time functions leave no message
}

// A function that fails with a message on lines whose input is negative.
int NonNegative(const char** names, const char** values, int n, const char** inputNames, int k,
                int* type, int*, double* number, int*, char*, int, char* message, int messageSize) {
  *type = 0;
  *number = 0.0;
  for (int i = 0; i < n && k > 0; ++i) {
    if (std::strcmp(names[i], inputNames[0]) != 0) continue;
    *number = TextToDouble(values[i]);
    if (*number >= 0) return 0;
    std::snprintf(message, messageSize, "negative %s", inputNames[0]);
    return -1;
  }
  return -1;  // no input: no value and no message
}

TEST(AggvarFunctions, AFailingFunctionCountsItsMessageAndEmitsNothing) {
  auto d = ReadDescription("regexp\nx=(?<x>[-\\d.]+)?\nregexpend\naggvar y none check none x\nend\n");
  std::string path = WriteTempFile("check.txt", "x=1\nx=-2\nx=\nx=-3\nx=4\n");
  RecordingStore store;
  std::string error;
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &store, path, {{"check", NonNegative}}), 0);
  std::vector<double> values;
  for (const auto& r : store.records) values.push_back(r.value.number);
  EXPECT_EQ(values, (std::vector<double>{1, 4}));
  EXPECT_EQ(d->functionFailures, (MessageCountMap{{"negative x", 2}}));
}

// Function blocks read from a callbacks block and run over a store.
int Doubled(std::map<std::string, std::string> parameters, std::vector<std::vector<double>*>* inputs,
            std::vector<std::vector<double>*>* outputs, std::vector<double>*, std::string* message) {
  double factor = TextToDouble(parameters["factor"].c_str());
  if (factor == 0) {
    *message = "factor missing";
    return -1;
  }
  for (double v : *(*inputs)[0]) (*outputs)[0]->push_back(v * factor);
  return 0;
}

TEST(CallbacksBlock, RunsItsBlocksInOrderOverTheStore) {
  CDataMapStorage store;
  for (int t = 1; t <= 3; ++t) AddNumberValue(kNumberValue, &store, "x", t, t);
  FilePtr f = TextStream(
      "int_Double\n factor 2\n invar x\n outvar x2 %.3lf\nendfunction\n"
      "int_Unknown\n invar x2\n outvar never\nendfunction\n"
      "int_Double\n factor \"10\"\n invar x2\n outvar x20\nendfunction\n"
      "int_Double\n invar x\n outvar nothing\nendfunction\n"
      "int_Double\n factor 1\n invar x\n invar nowhere\n outvar lost\nendfunction\n"
      "endcallbacks\n"
      "int_Double\n factor 1\n invar x\n outvar after\nendfunction\n");
  std::string error;
  EXPECT_EQ(ReadCallbacksBlock(error, f.get(), store, {{"int_Double", Doubled}}, RunFunctionBlock), 0);
  // The error text is the last block's; earlier failures are in the store's message already.
  EXPECT_EQ(error, "Function \"int_Double\" missing some input variables\n");
  EXPECT_EQ(store.GetMessage(), "Function \"int_Double\" Reported error:\nfactor missing\n");
  std::vector<std::string> rows;
  for (const auto& row : store.rows) {
    std::string text;
    for (const auto& v : row.second) text += FormatText("%s=%g ", v.first.c_str(), v.second.number);
    rows.push_back(text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"x=1 x2=2 x20=20 ", "x=2 x2=4 x20=40 ", "x=3 x2=6 x20=60 "}));
  EXPECT_EQ(store.outputFormats, (std::map<std::string, std::string>{{"x2", "%.3lf"}}));
}

TEST(CallbackRegistry, HoldsTheBuiltInFunctionsAndTakesACallersOwn) {
  CallbackMap registry = CreateCallbackRegistry();
  EXPECT_EQ(registry.size(), 2u);
  EXPECT_EQ(FindRegisteredFunction(registry, "int_ComputeLayBack"), int_ComputeLayBack);
  EXPECT_EQ(FindRegisteredFunction(registry, "int_ProjectCoords"), int_ProjectCoords);
  // A caller's table of its own: every registry is a copy.
  registry["int_TestEntered"] = Doubled;
  EXPECT_EQ(FindRegisteredFunction(registry, "int_TestEntered"), Doubled);
  EXPECT_EQ(FindRegisteredFunction(CreateCallbackRegistry(), "int_TestEntered"), nullptr);
  EXPECT_EQ(FindRegisteredFunction(registry, "int_NotThere"), nullptr);
}

}  // namespace
