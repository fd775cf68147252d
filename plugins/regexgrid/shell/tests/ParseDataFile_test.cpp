#include <climits>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "CParsedFile.h"
#include "ShellTestSupport.h"

namespace {

// A description over simple "key=value" lines.
std::unique_ptr<CParsedFile> Describe(const std::string& vars, const std::string& pattern,
                                      const std::string& extra = "") {
  return ReadDescription(extra + "regexp\n" + pattern + "\nregexpend\n" + vars + "end\n");
}

const char* const kTimePattern =
    "(?:y=(?<year>\\d+))? \\s* (?:mo=(?<month>\\d+))? \\s* (?:d=(?<day>\\d+))? \\s*"
    "(?:h=(?<hh>\\d+))? \\s* (?:mi=(?<mm>\\d+))? \\s* (?:s=(?<sec>[\\d.]+))? \\s*"
    "(?:v=(?<v>[-\\d.]+))?";

std::vector<double> TimesOf(const std::vector<EmittedRecord>& records) {
  std::vector<double> t;
  for (const auto& r : records) t.push_back(r.time);
  return t;
}

TEST(ParseDataFile, TimePartsPersistAcrossLines) {
  auto d = Describe("var v none\n", kTimePattern);
  std::string path = WriteTempFile("times.txt",
                                   "y=2014 mo=6 d=15 h=1 mi=2 s=3.5 v=1\n"
                                   "h=10 v=2\n"          // earlier date, time of day 36000
                                   "s=7 v=3\n"           // no hh: time of day kept
                                   "y=2014 v=4\n"        // 1 January 2014, time of day kept
                                   "y=14 mo=2 d=3 h=0 v=5\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  const double june = SurveySeconds(2014, 6, 15);
  const double january = SurveySeconds(2014, 1, 1);
  EXPECT_EQ(TimesOf(store.records),
            (std::vector<double>{june + 3723.5, june + 36000, june + 36000, january + 36000,
                                 SurveySeconds(2014, 2, 3)}));
  EXPECT_DOUBLE_EQ(store.records[2].value.number, 3.0);
}

TEST(ParseDataFile, ValuesBySourceTypeAndSign) {
  auto d = Describe(
      "var a none\nvar b a\nvar n none 1 10 0.5\nvar s none 2\nvar u s 2\nvar dt time 0 2 1\n"
      "var x none 0 1 0\nnegate sg x S\n",
      "a=(?<a>[-\\d.]+),b=(?<b>[-\\d.]+),n=(?<n>[-\\d.]+),s=(?<s>\\w+),u=(?<u>\\w+),dt=(?<dt>[\\d.]+),"
      "x=(?<x>[\\d.]+),sg=(?<sg>[^,]*),");
  std::string path = WriteTempFile("values.txt",
                                   "a=1,b=2,n=-1.27,s=ab,u=cd,dt=1.5,x=4,sg=S,\n"
                                   "a=1,b=2,n=2.26,s=ab,u=cd,dt=0,x=4,sg=s,\n"
                                   "a=1,b=2,n=2.26,s=ab,u=cd,dt=0,x=4,sg=S ,\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  // b and u feed their sources and dt the line time; none of them is emitted.
  EXPECT_TRUE(store.Named("b").empty());
  EXPECT_TRUE(store.Named("u").empty());
  EXPECT_TRUE(store.Named("dt").empty());
  auto a = store.Named("a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_DOUBLE_EQ(a[0].value.number, 3.0);
  EXPECT_DOUBLE_EQ(a[0].time, 4.0);  // 1.5 * 2 + 1
  EXPECT_DOUBLE_EQ(a[1].time, 1.0);
  auto n = store.Named("n");
  EXPECT_EQ(n[0].value.type, 1);
  EXPECT_EQ(n[0].value.integer, -12);  // truncated toward zero
  EXPECT_EQ(n[1].value.integer, 23);
  EXPECT_EQ(store.Named("s")[0].value.text, "ab_cd");
  EXPECT_EQ(store.Named("s")[0].value.type, 2);
  auto x = store.Named("x");
  EXPECT_DOUBLE_EQ(x[0].value.number, -4.0);  // exactly "S"
  EXPECT_DOUBLE_EQ(x[1].value.number, 4.0);   // "s"
  EXPECT_DOUBLE_EQ(x[2].value.number, 4.0);   // "S "
}

TEST(ParseDataFile, AVariableNamedTimeTakesTheTimeAdditions) {
  auto d = Describe("var time none\nvar dt time\n", "t=(?<time>\\d+),dt=(?<dt>\\d+)");
  std::string path = WriteTempFile("timevar.txt", "t=5,dt=2\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  ASSERT_EQ(store.records.size(), 1u);
  EXPECT_DOUBLE_EQ(store.records[0].value.number, 7.0);
  EXPECT_DOUBLE_EQ(store.records[0].time, 0.0);
}

TEST(ParseDataFile, IntegerConversionsSaturate) {
  auto d = Describe("var n none 1\n", "(?<n>\\S+)");
  std::string path = WriteTempFile("big.txt", "1e20\n-1e20\nnan\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  ASSERT_EQ(store.records.size(), 3u);
  EXPECT_EQ(store.records[0].value.integer, INT_MAX);
  EXPECT_EQ(store.records[1].value.integer, INT_MIN);
  EXPECT_EQ(store.records[2].value.integer, 0);
}

TEST(ParseDataFile, TimeBiasesAndAppendTime) {
  auto d = Describe("var a none\nvar b none\n", "s=(?<hh>\\d+):(?<sec>[\\d.]+)(?:,a=(?<a>\\d+))?(?:,b=(?<b>\\d+))?");
  d->SetTimeBias({{"b", 3.0}}, 2.0);
  d->appendTime = 0.5;
  std::string path = WriteTempFile("append.txt", "s=0:10,a=1,b=1\ns=0:10,a=2\ns=0:10,b=3\ns=0:10,a=4\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  // Stamps 10, 10, 10, 10 give 10, 10.5, 10, 10.5, plus the biases (2 for a, 5 for b). The
  // third line's first record is b: the shift keys on the line's first record.
  EXPECT_EQ(TimesOf(store.Named("a")), (std::vector<double>{12.0, 12.5, 12.5}));
  EXPECT_EQ(TimesOf(store.Named("b")), (std::vector<double>{15.0, 15.0}));
}

TEST(ParseDataFile, AppendTimeKeysOnTheFirstEmittedRecord) {
  // "a" sorts first but only feeds "z": the shift must still apply.
  auto d = Describe("var a z\nvar z none\n", "s=(?<hh>\\d+):(?<sec>\\d+),a=(?<a>\\d+),z=(?<z>\\d+)");
  d->appendTime = 0.5;
  std::string path = WriteTempFile("append2.txt", "s=0:10,a=1,z=1\ns=0:10,a=1,z=1\ns=0:10,a=1,z=1\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  EXPECT_EQ(TimesOf(store.records), (std::vector<double>{10.0, 10.5, 10.0}));
}

TEST(ParseDataFile, LineLimits) {
  struct Case {
    const char* settings;
    std::vector<double> values;
  };
  // Lines are "v=<line number>" except lines 3 to 6, which match nothing.
  std::string text;
  for (int i = 1; i <= 9; ++i) text += (i >= 3 && i <= 6 ? "junk\n" : "v=" + std::to_string(i) + "\n");
  std::string path = WriteTempFile("limits.txt", text);
  const Case cases[] = {
      {"", {1, 2, 7, 8, 9}},
      {"maxread 3\n", {1, 2}},      // stops before the fourth line in a row without capture
      {"maxread 4\n", {1, 2, 7, 8, 9}},
      {"skiplines 1\ntotal_lines 8\n", {2, 7, 8}},
      {"skiplines 7\n", {8, 9}},
  };
  for (const auto& c : cases) {
    auto d = Describe("var v none\n", "v=(?<v>\\d+)", c.settings);
    RecordingStore store;
    ASSERT_EQ(ParseInto(*d, path, store), 0);
    std::vector<double> values;
    for (const auto& r : store.records) values.push_back(r.value.number);
    EXPECT_EQ(values, c.values) << c.settings;
  }
}

TEST(ParseDataFile, SkiplinesAndTotalLinesTogether) {
  auto d = Describe("var v none\n", "v=(?<v>\\d+)", "skiplines 3\ntotal_lines 5\n");
  std::string path = WriteTempFile("skip.txt", "v=1\nv=2\nv=3\nv=4\nv=5\nv=6\nv=7\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  ASSERT_EQ(store.records.size(), 2u);
  EXPECT_DOUBLE_EQ(store.records[0].value.number, 4);
  EXPECT_DOUBLE_EQ(store.records[1].value.number, 5);
}

TEST(ParseDataFile, LongLinesAreMatchedPieceByPiece) {
  auto d = Describe("var v none\n", "v=(?<v>\\d+)");
  std::string line = "v=1" + std::string(2045 - 3, ' ') + "v=2" + std::string(2042, 'x') + "v=3\r\n";
  std::string path = WriteTempFile("long.txt", line + "v=4\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  std::vector<double> values;
  for (const auto& r : store.records) values.push_back(r.value.number);
  // Three pieces of one line, each matched on its own.
  EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4}));
}

TEST(ParseDataFile, LineEndsAtItsLastCarriageReturn) {
  auto d = Describe("var v none\n", "v=(?<v>\\d+)$");
  std::string path = WriteTempFile("cr.txt", "v=1\rv=2\nv=3\r\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  std::vector<double> values;
  for (const auto& r : store.records) values.push_back(r.value.number);
  EXPECT_EQ(values, (std::vector<double>{1, 3}));
}

std::string WithChecksum(const std::string& body) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
  char hex[3];
  const char* digits = "0123456789ABCDEF";
  hex[0] = digits[sum >> 4];
  hex[1] = digits[sum & 15];
  hex[2] = 0;
  return body + "*" + hex;
}

TEST(ParseDataFile, ChecksumRule) {
  const char* pattern = "(?<stringforchecksum>\\$X,(?<v>\\d+)[^*]*)\\*(?<checksum>[0-9A-F]{2})";
  auto d = Describe("var v none\n", pattern, "maxread 2\n");
  ASSERT_EQ(d->checksumRequired, 1);
  std::string good = WithChecksum("$X,1");
  std::string high = WithChecksum("$X,2\xE9");  // exclusive-or of 0x80 or more
  std::string bad = WithChecksum("$X,3");
  bad[3] = '4';
  std::string path = WriteTempFile("checksum.txt", good + "\njunk\njunk\n" + bad + "\njunk\n" +
                                                       high + "\n$X,5\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  std::vector<double> values;
  for (const auto& r : store.records) values.push_back(r.value.number);
  // The failed line sets the count of lines without capture to 1 (not 3), so reading goes on;
  // the line without a checksum field fails too.
  EXPECT_EQ(values, (std::vector<double>{1, 2}));

  auto ignoring = Describe("var v none\n", pattern);
  ignoring->noChecksum = 1;
  RecordingStore all;
  ASSERT_EQ(ParseInto(*ignoring, path, all), 0);
  EXPECT_EQ(all.records.size(), 3u);
}

TEST(ParseDataFile, StoppingCallbackFinishesTheLine) {
  auto d = Describe("var a none\nvar b none\n", "a=(?<a>\\d+),b=(?<b>\\d+)");
  std::string path = WriteTempFile("stop.txt", "a=1,b=2\na=3,b=4\n");
  RecordingStore store;
  store.stopAfter = 1;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  EXPECT_EQ(store.records.size(), 2u);
}

TEST(ParseDataFile, LineNameRecordsAtTheFirstAndLastRecordTimes) {
  auto d = Describe("var v none\n", "s=(?<hh>\\d+):(?<sec>\\d+),v=(?<v>\\d+)",
                    "filepattern ^(?<linename>L\\d+)_\n");
  std::string path = WriteTempFile("L7_a.txt", "s=0:3,v=1\ns=0:9,v=2\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  auto names = store.Named("linename");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].value.type, 2);
  EXPECT_EQ(names[0].value.text, "L7");
  EXPECT_DOUBLE_EQ(names[0].time, 3.0);
  EXPECT_DOUBLE_EQ(names[1].time, 9.0);

  // A file without records gives no line-name records.
  std::string empty = WriteTempFile("L8_a.txt", "nothing\n");
  RecordingStore none;
  ASSERT_EQ(ParseInto(*d, empty, none), 0);
  EXPECT_TRUE(none.records.empty());
}

TEST(ParseDataFile, Failures) {
  std::string path = WriteTempFile("f.txt", "v=1\n");
  std::string error = "kept";
  RecordingStore store;
  auto noVars = Describe("", "v=(?<v>\\d+)");
  EXPECT_EQ(ParseInto(*noVars, path, store, &error), -1);
  EXPECT_EQ(error, "No variables defined!");
  auto noPatterns = ReadDescription("var v\nend\n");
  EXPECT_EQ(ParseInto(*noPatterns, path, store, &error), -1);
  EXPECT_EQ(error, "No name counts found!");
  auto other = Describe("var v none\n", "v=(?<v>\\d+)", "filepattern ^gps\n");
  error = "untouched";
  EXPECT_EQ(ParseInto(*other, path, store, &error), -1);
  EXPECT_EQ(error, "untouched");
  auto any = Describe("var v none\n", "v=(?<v>\\d+)");
  EXPECT_EQ(ParseInto(*any, "C:\\nowhere\\missing_file.txt", store, &error), -1);
  EXPECT_EQ(error, "Cannot open file missing_file.txt");
  EXPECT_TRUE(store.records.empty());
  // A folder opens but cannot be read: a read error, not an empty file.
  std::string folder = TestFolder() + "survey_folder";
  std::filesystem::create_directories(folder);
  error.clear();
  EXPECT_EQ(ParseInto(*any, folder, store, &error), -1);
  EXPECT_EQ(error, "Cannot read file survey_folder");
  EXPECT_TRUE(store.records.empty());
}

TEST(ParseDataFile, ChunkProcessingReadsPiecesAndResumes) {
  auto d = Describe("var v none\n", "v=(?<v>\\d+)", "chunkprocessing 5\nskiplines 1\n");
  std::string text;
  for (int i = 1; i <= 14; ++i) text += "v=" + std::to_string(i) + "\n";
  std::string path = WriteTempFile("chunks.txt", text);
  RecordingStore store;
  std::string error;
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &store, path, VariableFunctionMap()), 0);
  EXPECT_EQ(store.records.size(), 5u);  // six lines read, the first skipped
  ASSERT_NE(d->dataFile, nullptr);
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &store, path, VariableFunctionMap()), 0);
  ASSERT_EQ(store.records.size(), 11u);
  EXPECT_DOUBLE_EQ(store.records[5].value.number, 7);  // the skip applied only once
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &store, path, VariableFunctionMap()), 0);
  EXPECT_EQ(store.records.size(), 13u);
  EXPECT_EQ(d->dataFile, nullptr);  // closed at the end, name kept
  EXPECT_EQ(d->fileName, path);
  d->completed = 1;
  EXPECT_EQ(d->ParseDataFile(error, RecordInto, &store, path, VariableFunctionMap()), 0);
  EXPECT_EQ(store.records.size(), 13u);
}

TEST(ParseDataFile, PpsTransformMapsRecordTimes) {
  auto d = Describe("var v none\n", "s=(?<hh>\\d+):(?<sec>[\\d.]+),v=(?<v>\\d+)", "ppstimetranform\n");
  PPSTimeTable table{{100, 50}, {101, 51}};
  d->ppsTable = &table;
  std::string path = WriteTempFile("pps.txt", "s=0:100.5,v=1\ns=0:99,v=2\ns=0:103,v=3\n");
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  EXPECT_EQ(TimesOf(store.records), (std::vector<double>{50.5, 49, 53}));
}

TEST(InterpolatePPSTime, LinearInsideAndExtendedOutside) {
  PPSTimeTable table{{100, 50}, {101, 51}, {103, 54}};
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(table, 100.5), 50.5);
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(table, 99), 49);
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(table, 101), 51);
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(table, 102), 52.5);
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(table, 105), 57);
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(PPSTimeTable{}, 7), 7);
  EXPECT_DOUBLE_EQ(InterpolatePPSTime(PPSTimeTable{{10, 4}}, 12), 6);
}

TEST(DecodeOffsetBcd, PackedDigitsOffsetBy0x33) {
  struct Case {
    std::string bytes;
    int value;
  };
  const Case cases[] = {
      {"\x45\x66", 1233},
      {"\x33", 0},
      {"\x32", 5},
      {"", 0},
      {"\x45\x66\x78\x99", 12334566},
      {std::string(12, '\xCC'), INT_MAX},  // beyond four bytes: saturates
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeOffsetBcd(c.bytes), c.value);
  EXPECT_DOUBLE_EQ(FieldToNumber("\x45\x66", 3), 1233.0);
  EXPECT_DOUBLE_EQ(FieldToNumber("12.5e1x", 0), 125.0);
  EXPECT_DOUBLE_EQ(FieldToNumber("abc", 0), 0.0);
}

// A stand-in built-in function: the sum of its input groups, or -1 when one is missing.
int SumOfInputs(const char** names, const char** values, int n, const char** inputNames, int k,
                int* type, int* interpolated, double* number, int* integer, char* text, int textSize,
                char* message, int messageSize) {
  *type = 0;
  *interpolated = 0;
  *number = 0;
  *integer = 0;
  std::memset(text, 'x', textSize);  // not terminated: the caller must cut it
  std::strncpy(message, "called", messageSize);
  for (int j = 0; j < k; ++j) {
    int i = 0;
    while (i < n && std::strcmp(names[i], inputNames[j]) != 0) ++i;
    if (i == n) return -1;
    *number += std::atof(values[i]);
  }
  return 0;
}

TEST(EvaluateInternalFunction, HandsOverCapturesAndTakesTheResult) {
  CaptureMap captures;
  captures.Set("b", "2.5");
  captures.Set("a", "1");
  VariableDescription v;
  std::string message;
  ASSERT_EQ(EvaluateInternalFunction(SumOfInputs, captures, {"a", "b"}, message, v), 0);
  EXPECT_DOUBLE_EQ(v.value.number, 3.5);
  EXPECT_EQ(v.value.text.size(), 1023u);
  EXPECT_EQ(message, "called");
  EXPECT_EQ(EvaluateInternalFunction(SumOfInputs, captures, {"c"}, message, v), -1);
}

TEST(ParseDataFile, ComputedVariablesEmitAndFeedTheirSource) {
  auto d = Describe("aggvar total none sum %.1lf a b\naggvar shift time sum %.1lf a\n",
                    "a=(?<a>\\d+)(,b=(?<b>\\d+))?");
  VariableFunctionMap functions{{"sum", SumOfInputs}};
  std::string path = WriteTempFile("agg.txt", "a=1,b=2\na=4\n");
  RecordingStore store;
  std::string error;
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &store, path, functions), 0);
  ASSERT_EQ(store.records.size(), 1u);  // the second line lacks b: the function fails
  EXPECT_EQ(store.records[0].name, "total");
  EXPECT_DOUBLE_EQ(store.records[0].value.number, 3.0);
  EXPECT_DOUBLE_EQ(store.records[0].time, 1.0);  // shift added a to the line time

  // An unknown function is skipped.
  RecordingStore none;
  ASSERT_EQ(d->ParseDataFile(error, RecordInto, &none, path, VariableFunctionMap()), 0);
  EXPECT_TRUE(none.records.empty());
}

}  // namespace
