// The PPS table: the pulse store's filter and pairing, the clock map's interpolation, the block
// reader with its failures, and the block inside a whole task file.
#include <stdexcept>

#include <gtest/gtest.h>

#include "CPPSDataStorage.h"
#include "NumberText.h"
#include "ReadPPSTable.h"
#include "ShellTestSupport.h"
#include "TaskFileInterpreter.h"

namespace {

// A pulse mark is read as an integer, a time value as a number.
DataValue Integer(int v) { return DataValue{kIntegerValue, 0, 0.0, v, ""}; }
DataValue Number(double v) { return DataValue{kNumberValue, 0, v, 0, ""}; }

struct Record {
  const char* name;  // "p" pulse, "t" time value
  double time;
  DataValue value;
};

struct PairingCase {
  const char* what;
  std::vector<Record> records;
  double window;
  PPSTimeTable expected;
};

TEST(CPPSDataStorage, PairsEachPulseWithTheTimeValueInsideItsWindow) {
  const std::vector<Record> late = {{"p", 100.0, Integer(1)}, {"t", 100.2, Number(5000)},
                                    {"p", 101.0, Integer(1)}, {"t", 101.95, Number(5001)}};
  const PairingCase cases[] = {
      {"second value 0.95 s late", late, 0.9, {{100.0, 5000}}},
      {"wider window", late, 0.999, {{100.0, 5000}, {101.0, 5001}}},
      {"window 0 pairs nothing", late, 0.0, {}},
      {"value before its pulse",
       {{"t", 99.8, Number(4999)}, {"p", 100.0, Integer(1)}}, -0.5, {{100.0, 4999}}},
      {"negative window: same row is no pairing",
       {{"t", 100.0, Number(5000)}, {"p", 100.0, Integer(1)}}, -0.5, {}},
      {"negative window: too early", {{"t", 99.4, Number(4999)}, {"p", 100.0, Integer(1)}}, -0.5, {}},
      {"positive window: same row pairs",
       {{"p", 100.0, Integer(1)}, {"t", 100.0, Number(5000)}}, 0.9, {{100.0, 5000}}},
      {"positive window: a value before the pulse is not its time",
       {{"t", 99.8, Number(4999)}, {"p", 100.0, Integer(1)}}, 0.9, {}},
      {"the first pairing of a pulse wins",
       {{"p", 100.0, Integer(1)}, {"t", 100.1, Number(5000)}, {"t", 100.3, Number(7000)}}, 0.9,
       {{100.0, 5000}}},
      {"a missed time line leaves its pulse out",
       {{"p", 100.0, Integer(1)}, {"t", 100.2, Number(5000)}, {"p", 101.0, Integer(1)},
        {"p", 102.0, Integer(1)}, {"t", 102.2, Number(5002)}},
       0.9, {{100.0, 5000}, {102.0, 5002}}},
      {"an integer time value counts by its integer",
       {{"p", 100.0, Integer(1)}, {"t", 100.2, Integer(5000)}}, 0.9, {{100.0, 5000}}},
  };
  for (const PairingCase& c : cases) {
    CPPSDataStorage store;
    store.SetPPSParameters("p", "", "t", c.window);
    for (const Record& r : c.records) store.Add(r.name, r.time, r.value);
    PPSTimeTable table{{1.0, 2.0}};  // an entry the caller already had stays
    EXPECT_EQ(store.BuildPPSTable(table), 0);
    PPSTimeTable expected = c.expected;
    expected.emplace(1.0, 2.0);
    EXPECT_EQ(table, expected) << c.what;
  }
}

TEST(CPPSDataStorage, KeepsOnlyThePulsesOfItsValueAndTheTimeValues) {
  CPPSDataStorage store;
  store.SetPPSParameters("p", "1", "t", 0.9);
  EXPECT_EQ(store.ppsValueNumber, 1);
  EXPECT_EQ(store.Add("p", 100.0, Integer(0)), 0);
  EXPECT_EQ(store.Add("p", 101.0, Integer(1)), 1);
  EXPECT_EQ(store.Add("t", 101.5, Number(7.0)), 1);
  EXPECT_EQ(store.Add("mag", 101.5, Number(48000.0)), 0);
  EXPECT_EQ(store.Add("linename", 101.5, MakeTextValue("L1")), 0);
  ASSERT_EQ(store.rows.size(), 2u);
  EXPECT_EQ(store.valueCounts, (std::map<std::string, int>{{"p", 1}, {"t", 1}}));
  PPSTimeTable table;
  store.BuildPPSTable(table);
  EXPECT_EQ(table, (PPSTimeTable{{101.0, 7.0}}));

  // Without a pulse value every pulse counts, whatever its integer.
  CPPSDataStorage any;
  any.SetPPSParameters("p", "", "t", 0.9);
  EXPECT_EQ(any.Add("p", 100.0, Integer(0)), 1);
  EXPECT_EQ(any.Add("p", 101.0, Number(3.5)), 1);
}

TEST(InterpolatePPSTime, TheTwoEntryTableInsideBeforeAndAfter) {
  const PPSTimeTable table{{100, 50}, {101, 51}};
  const std::pair<double, double> cases[] = {{100.5, 50.5}, {99, 49},  {103, 53},
                                             {100, 50},     {101, 51}, {100.25, 50.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(InterpolatePPSTime(table, c.first), c.second) << c.first;
  // One entry: its constant offset everywhere.
  for (double t : {50.0, 100.0, 250.0}) EXPECT_DOUBLE_EQ(InterpolatePPSTime({{100, 40}}, t), t - 60.0);
}

// A pulse logger's file: "t=H:S pulse=N" at each pulse, "t=H:S gps=SECONDS" when the receiver's
// time message arrives.
const char* const kPulseDescription =
    "start\n"
    "filepattern ^pulses\n"
    "regexp\n"
    "t=(?<hh>\\d+):(?<sec>[\\d.]+)\\s+(?:pulse=(?<pulse>\\d+)|gps=(?<gps>[\\d.]+))\n"
    "regexpend\n"
    "var pulse none 1\n"
    "var gps none\n";

struct BlockResult {
  int status = 0;
  MessageCountMap messages;
  PPSTimeTable table{{9.0, 9.0}};  // emptied by every block
  std::vector<bool> readFiles;
  std::vector<std::string> progress;
  std::string rest;  // the first line after the block
};

void NoteProgress(void* data, int percent, const char* text) {
  auto* calls = static_cast<std::vector<std::string>*>(data);
  calls->push_back(std::to_string(percent) + " " + text);
  if (calls->size() > 50) throw std::runtime_error("the segment loop does not end");
}

BlockResult ReadBlock(const std::string& block, const std::vector<std::string>& inputs,
                      double appendTime = 0.0, double defaultBias = 0.0, TimeBiasMap biases = {}) {
  BlockResult r;
  FilePtr f = TextStream(block + "after\n");
  r.readFiles.assign(inputs.size(), false);
  r.status = ReadPPSTable(r.messages, StoreRecord, f.get(), r.table, 0, NoteProgress, &r.progress,
                          inputs, appendTime, defaultBias, biases, &r.readFiles);
  ReadLinePiece(f.get(), r.rest, 100, nullptr);
  return r;
}

TEST(ReadPPSTable, AnIncompleteHeaderFailsWithItsReasonsCountedZero) {
  struct Case {
    const char* block;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"ppsvar p\ntimevar t\n", {"PPS table unexpected EOF"}},
      {"timevar t\nend\n", {"PPS variable is empty"}},
      {"ppsvar p\nend\n", {"PPS TIME variable is empty"}},
      {"# nothing named\nend\n", {"PPS TIME variable is empty", "PPS variable is empty"}},
      {"ppsvar p\ntimevar t\nendppstable\nend\n",
       {"PPS table description does not have \"start\" keyword"}},
      {"ppsvar p\nendppstable\n",
       {"PPS TIME variable is empty", "PPS table description does not have \"start\" keyword",
        "PPS table unexpected EOF"}},
  };
  for (const Case& c : cases) {
    BlockResult r;
    FilePtr f = TextStream(c.block);
    r.status = ReadPPSTable(r.messages, StoreRecord, f.get(), r.table, 0, nullptr, nullptr, {}, 0.0,
                            0.0, {});
    EXPECT_EQ(r.status, -1) << c.block;
    MessageCountMap expected;
    for (const std::string& m : c.messages) expected[m] = 0;
    EXPECT_EQ(r.messages, expected) << c.block;
    EXPECT_TRUE(r.table.empty()) << c.block;
  }
}

TEST(ReadPPSTable, PairsPulsesWithTheTimesOfTheFilesItsDescriptionsMatch) {
  const std::string pulses = WriteTempFile("pulses_1.txt",
                                           "t=0:100.000 pulse=1\n"
                                           "t=0:100.200 gps=5000\n"
                                           "t=0:101.000 pulse=0\n"  // filtered by its value
                                           "t=0:101.100 gps=5001\n"
                                           "t=0:102.250 pulse=1\n"
                                           "t=0:102.300 gps=5002\n"
                                           "t=0:103.000 pulse=1\n"
                                           "t=0:103.950 gps=5003\n");  // 0.95 s: too late
  const std::string other = WriteTempFile("mag_1.txt", "t=0:100.5 pulse=1\n");
  const BlockResult r = ReadBlock(
      "  ppsvar pulse   # the logger's pulse mark\n"
      "timevar gps\nppsvalue 1\nppstimediff 0.9\nunknown 3\nend\n# a comment\nnoise\n" +
          std::string(kPulseDescription) + "end\nendppstable\n",
      {other, pulses});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.table, (PPSTimeTable{{100.0, 5000}, {102.25, 5002}}));
  EXPECT_EQ(r.readFiles, (std::vector<bool>{false, true}));
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.progress.empty());  // a file read at once reports no segment
  EXPECT_EQ(r.rest, "after");

  // The block's time settings apply to the pulse files' times: 2 s for all, 0.5 s more for gps.
  const BlockResult biased = ReadBlock(
      "ppsvar pulse\ntimevar gps\nend\n" + std::string(kPulseDescription) + "end\nendppstable\n",
      {pulses}, 0.0, 2.0, {{"gps", 0.5}});
  EXPECT_EQ(biased.table, (PPSTimeTable{{102.0, 5000}, {103.0, 5001}, {104.25, 5002}}));
}

TEST(ReadPPSTable, AnEmptyBlockLeavesAnEmptyTable) {
  const BlockResult r = ReadBlock("ppsvar p\ntimevar t\nend\nendppstable\n", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.table.empty());
  // The end of the file before "endppstable" took the rest of the task file into the table:
  // the run cannot go on, and the summary says why.
  const BlockResult eof = ReadBlock("ppsvar p\ntimevar t\nend\n", {});
  EXPECT_EQ(eof.status, -1);
  EXPECT_EQ(eof.messages,
            (MessageCountMap{{"Task file ends inside the PPS table: no \"endppstable\" line", 1}}));
}

TEST(ReadPPSTable, ATimeAlignedDescriptionSpreadsTheStampsBeforePairing) {
  // Pulse and time in one line, whole-second stamps three lines to a second: the pairing keys
  // are the spread times -2/3, -1/3, 0, 1/3, ... after 100 s.
  std::string text;
  for (int i = 0; i < 12; ++i) text += FormatText("t=0:%d pulse=1 gps=%d\n", 100 + i / 3, 7000 + i);
  const std::string pulses = WriteTempFile("pulses_aligned.txt", text);
  const BlockResult r = ReadBlock(
      "ppsvar pulse\ntimevar gps\nend\nstart\naligntime 1\nregexp\n"
      "t=(?<hh>\\d+):(?<sec>\\d+)\\s+pulse=(?<pulse>\\d)\\s+gps=(?<gps>\\d+)\nregexpend\n"
      "var pulse none 1\nvar gps none\nend\nendppstable\n",
      {pulses});
  ASSERT_EQ(r.table.size(), 12u);
  int i = 0;
  for (const auto& entry : r.table) {
    EXPECT_NEAR(entry.first, 100.0 - 2.0 / 3.0 + i / 3.0, 1e-9) << i;
    EXPECT_EQ(entry.second, 7000 + i);
    ++i;
  }
}

TEST(ReadPPSTable, AChunkReadingDescriptionReadsEachOfItsFiles) {
  // Regression: the description kept the first file's name, so the second file resumed (and read
  // again) the first one.
  const std::string first = WriteTempFile("pulses_a.txt", "t=0:100 pulse=1\nt=0:100.2 gps=10\n");
  const std::string second = WriteTempFile("pulses_b.txt", "t=0:200 pulse=1\nt=0:200.2 gps=20\n");
  const BlockResult r = ReadBlock("ppsvar pulse\ntimevar gps\nend\n" + std::string(kPulseDescription) +
                                      "chunkprocessing 1\nend\nendppstable\n",
                                  {first, second});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.table, (PPSTimeTable{{100.0, 10}, {200.0, 20}}));
  EXPECT_EQ(r.readFiles, (std::vector<bool>{true, true}));
}

TEST(ReadPPSTable, SegmentsOfAChunkReadingDescriptionAreReportedAndEndAtALimit) {
  std::string text;
  for (int i = 0; i < 6; ++i) text += FormatText("t=0:%d pulse=1\nt=0:%d.5 gps=%d\n", 100 + i, 100 + i, 50 + i);
  // Segments of 3 lines: 12 lines fill four, and a fifth finds the end of the file.
  const std::string pulses = WriteTempFile("pulses_seg.txt", text);
  const BlockResult r = ReadBlock("ppsvar pulse\ntimevar gps\nend\n" + std::string(kPulseDescription) +
                                      "chunkprocessing 2\nend\nendppstable\n",
                                  {pulses});
  EXPECT_EQ(r.table.size(), 6u);
  EXPECT_EQ(r.progress, (std::vector<std::string>{"0 PPS processing: Data segment 1",
                                                  "0 PPS processing: Data segment 2",
                                                  "0 PPS processing: Data segment 3",
                                                  "0 PPS processing: Data segment 4"}));

  // Regression: a read stopped by "maxread" left the file open and never at its end, and the
  // segment loop asked for the next segment for ever. So does a read past "total_lines".
  const std::string noisy =
      WriteTempFile("pulses_noisy.txt", "t=0:100 pulse=1\nt=0:100.5 gps=50\nx\nx\nx\nx\nt=0:101 pulse=1\n"
                                        "t=0:101.5 gps=51\nx\nx\nx\nx\nx\nx\n");
  for (const char* limit : {"maxread 1\n", "total_lines 4\n"}) {
    const BlockResult stopped = ReadBlock("ppsvar pulse\ntimevar gps\nend\n" +
                                              std::string(kPulseDescription) + "chunkprocessing 2\n" +
                                              limit + "end\nendppstable\n",
                                          {noisy});
    EXPECT_EQ(stopped.status, 0) << limit;
    EXPECT_EQ(stopped.table, (PPSTimeTable{{100.0, 50}})) << limit;
    EXPECT_LE(stopped.progress.size(), 2u) << limit;
  }
}

TEST(ReadPPSTable, AnUnreadablePulseFileIsCounted) {
  const BlockResult r = ReadBlock("ppsvar pulse\ntimevar gps\nend\n" + std::string(kPulseDescription) +
                                      "end\nendppstable\n",
                                  {TestFolder() + "pulses_missing.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.table.empty());
  EXPECT_EQ(r.messages, (MessageCountMap{{"Error Cannot open file pulses_missing.txt", 1}}));

  // So is a pattern that does not compile, with the number of its description in the block.
  const BlockResult broken = ReadBlock(
      "ppsvar pulse\ntimevar gps\nend\nstart\nend\nstart\nregexp\n(?<gps>\\d+\nregexpend\nvar gps none\nend\n"
      "endppstable\n",
      {});
  EXPECT_EQ(broken.status, 0);
  ASSERT_EQ(broken.messages.size(), 1u);
  const std::string& text = broken.messages.begin()->first;
  EXPECT_EQ(text.rfind("Error parsing data regexp: (?<gps>\\d+ (", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 28), ") in PPS table description 2") << text;
}

// A whole task file: the PPS block in the header, a magnetometer description whose times go
// through the table, and one that keeps its own times.
const std::string kTask = std::string(
                              "#TASKFILE Clock\n"
                              "format %.3lf\n"
                              "mainvar mag\n"
                              "formula channel twice = mag * 2\n"
                              "startppstable\n"
                              "ppsvar pulse\ntimevar gps\nend\n") +
                          kPulseDescription +
                          "end\n"
                          "endppstable\n"
                          "end\n"
                          "start\n"
                          "filepattern ^mag\n"
                          "ppstimetranform\n"
                          "regexp\n"
                          "t=(?<hh>\\d+):(?<sec>[\\d.]+)\\s+mag=(?<mag>[\\d.]+)\n"
                          "regexpend\n"
                          "var mag none\n"
                          "end\n"
                          "start\n"
                          "filepattern ^depth\n"
                          "regexp\n"
                          "t=(?<hh>\\d+):(?<sec>[\\d.]+)\\s+depth=(?<depth>[\\d.]+)\n"
                          "regexpend\n"
                          "var depth none\n"
                          "end\n";

struct RunResult {
  int status = 0;
  CDataMapStorage store;
  MessageCountMap messages;
  std::vector<int> counts;
  std::vector<std::string> progress;
};

std::unique_ptr<RunResult> RunTask(const std::string& task, const std::vector<std::string>& inputs) {
  auto r = std::make_unique<RunResult>();
  const std::string path = WriteTempFile("clock.task", task);
  int saved = 0;
  r->status = ProcessTaskFile(r->messages, saved, path, r->store, StoreRecord, r->counts,
                              NoteProgress, &r->progress, inputs);
  return r;
}

TEST(ProcessTaskFile, ThePPSTableMapsTheTimesOfItsDescriptionsOnly) {
  const std::string pulses = WriteTempFile("pulses.txt",
                                           "t=0:100 pulse=1\nt=0:100.1 gps=1000\n"
                                           "t=0:102 pulse=1\nt=0:102.1 gps=1001\n");
  const std::string mag = WriteTempFile("mag.txt", "t=0:101 mag=5\nt=0:104 mag=6\n");
  const std::string depth = WriteTempFile("depth.txt", "t=0:101 depth=3\n");
  auto r = RunTask(kTask, {pulses, mag, depth});
  EXPECT_EQ(r->status, 0);
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& row : r->store.rows)
    for (const auto& value : row.second) rows.emplace_back(row.first, value.first);
  // The logger's clock runs twice as fast as the receiver's: 101 -> 1000.5, 104 -> 1002.
  const std::vector<std::pair<double, std::string>> expected = {
      {101.0, "depth"}, {1000.5, "mag"}, {1000.5, "twice"}, {1002.0, "mag"}, {1002.0, "twice"}};
  EXPECT_EQ(rows, expected);
  // Regression: a file read by the PPS block alone was reported as matched by no description.
  EXPECT_TRUE(r->messages.empty()) << r->messages.begin()->first;
  EXPECT_EQ(r->progress, std::vector<std::string>{"0 Creating PPS table..."});
  EXPECT_EQ(r->counts, (std::vector<int>{0, 2, 1}));
}

TEST(ProcessTaskFile, PPSMessagesSurviveTheFormulas) {
  // A counted read error of the block reaches the summary past the formulas, which empty the counts.
  auto r = RunTask(kTask, {TestFolder() + "pulses_gone.txt", WriteTempFile("mag.txt", "t=0:101 mag=5\n")});
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->messages, (MessageCountMap{{"Error Cannot open file pulses_gone.txt", 1}}));
  ASSERT_EQ(r->store.rows.size(), 1u);
  EXPECT_EQ(r->store.rows.begin()->first, 101.0);  // an empty table leaves the times as they are

  // A failed block fails the run, and its reasons are the summary.
  std::string noTime = kTask;
  noTime.replace(noTime.find("timevar gps\n"), 12, "");
  auto failed = RunTask(noTime, {WriteTempFile("mag.txt", "t=0:101 mag=5\n")});
  EXPECT_EQ(failed->status, -1);
  EXPECT_EQ(failed->messages, (MessageCountMap{{"PPS TIME variable is empty", 0}}));
}

}  // namespace
