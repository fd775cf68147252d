// Chunk processing: the time index, the chunk reads, the spreading of time-aligned files in
// pieces and the driver's chunk loop with its progress reports and summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AlignedSpreader.h"
#include "CDataSequence.h"
#include "CInterpolPlugin.h"
#include "ChunkTimeIndex.h"
#include "ProcessingDriver.h"
#include "ShellTestSupport.h"

namespace {

const char* const kSecondsBlock =
    "regexp\nt=(?<hh>\\d+):(?<sec>[\\d.]+)\\s+v=(?<v>[\\d.]+)\nregexpend\nvar v none\nend\n";

// A chunk copy of a "t=0:SECONDS v=..." description for a file with the given times.
std::unique_ptr<CParsedFile> ChunkFile(const std::string& name, const std::vector<double>& times) {
  std::string text;
  for (double t : times) text += "t=0:" + std::to_string(t) + " v=1\n";
  auto d = ReadDescription(std::string("chunkprocessing 1\n") + kSecondsBlock);
  auto copy = d->Clone();
  copy->fileName = WriteTempFile(name, text);
  return copy;
}

std::vector<std::pair<double, unsigned>> Entries(const SequenceIndex& index) {
  std::vector<std::pair<double, unsigned>> out;
  for (const auto& e : index.Entries()) out.emplace_back(e.time, e.cursor);
  return out;
}

TEST(ChunkTimeIndex, TwoPassesIndexEveryTimeOfAFile) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> files;
    std::vector<std::pair<double, unsigned>> entries;
  };
  const Case cases[] = {
      {"half seconds", {{100, 100.5, 101, 101.5, 102}}, {{100, 0}, {100.5, 0}, {101, 0}, {101.5, 0}, {102, 0}}},
      {"below one second only in the second pass", {{0.5, 3}}, {{0.5, 0}, {3, 0}}},
      {"equal-time lines", {{5, 5, 7}}, {{5, 0}, {7, 0}}},
      {"a file read later doubles the times of an earlier one",
       {{10, 11}, {10, 10.5, 11}},
       {{10, 0}, {10, 1}, {10, 1}, {10.5, 1}, {11, 0}, {11, 1}, {11, 1}}},
  };
  for (const Case& c : cases) {
    ChunkFileList files;
    for (std::size_t i = 0; i < c.files.size(); ++i)
      files.push_back(ChunkFile("index" + std::to_string(i) + ".txt", c.files[i]));
    SequenceIndex index;
    std::vector<std::unique_ptr<ChunkCursor>> cursors;
    RecordingStore store;
    EXPECT_EQ(0, BuildSequence(index, &store, cursors, files));
    EXPECT_EQ(Entries(index), c.entries) << c.what;
    ASSERT_EQ(cursors.size(), c.files.size());
    EXPECT_EQ(cursors[0]->target, &store);
    EXPECT_TRUE(store.records.empty()) << "records enter only in the chunk reads";
    EXPECT_EQ(files[0]->chunkProcessing, 1);
    EXPECT_EQ(files[0]->indexPass, 0);
  }
}

TEST(ChunkTimeIndex, DropAfterKeepsEntriesAtTheTime) {
  SequenceIndex index;
  index.BeginFile(0);
  for (double t : {1.0, 2.0, 3.0}) index.Enter(t);
  index.EndFile();
  index.DropAfter(2.0);
  EXPECT_EQ(Entries(index), (std::vector<std::pair<double, unsigned>>{{1, 0}, {2, 0}}));
}

// Times that go back (records without a fix, a clock set back) give the index that entering each
// time at its sorted place gives, also when an earlier file holds the time; the model here is
// that sorted insertion itself.
TEST(ChunkTimeIndex, TimesOutOfOrderGiveTheSortedIndex) {
  std::mt19937 random(7);
  std::vector<std::vector<double>> files(2);
  for (auto& file : files)
    for (int i = 0; i < 400; ++i)
      file.push_back(random() % 5 == 0 ? static_cast<double>(random() % 40) : 20.0 + i * 0.5);
  std::vector<std::pair<double, unsigned>> model;
  SequenceIndex index;
  for (unsigned f = 0; f < files.size(); ++f) {
    std::vector<double> own;
    index.BeginFile(f);
    for (double t : files[f]) {
      const bool earlier = std::any_of(model.begin(), model.end(), [&](const auto& e) { return e.first == t; });
      const bool entered = earlier || std::find(own.begin(), own.end(), t) == own.end();
      EXPECT_EQ(index.Enter(t), entered) << t;
      if (entered) own.insert(std::upper_bound(own.begin(), own.end(), t), t);
    }
    index.EndFile();
    std::vector<std::pair<double, unsigned>> mine;
    for (double t : own) mine.emplace_back(t, f);
    std::vector<std::pair<double, unsigned>> merged;
    std::merge(model.begin(), model.end(), mine.begin(), mine.end(), std::back_inserter(merged),
               [](const auto& a, const auto& b) { return a.first < b.first; });
    model = merged;
  }
  EXPECT_EQ(Entries(index), model);
}

TEST(ChunkTimeIndex, FeedChunkRecordStopsAfterTheEndTime) {
  RecordingStore store;
  ChunkCursor cursor;
  cursor.target = &store;
  cursor.endTime = 100.0;
  EXPECT_EQ(0, FeedChunkRecord(&cursor, "v", 99.5, DataValue()));
  EXPECT_EQ(0, FeedChunkRecord(&cursor, "v", 100.0, DataValue()));
  EXPECT_EQ(1, FeedChunkRecord(&cursor, "v", 100.5, DataValue()));
  EXPECT_EQ(store.records.size(), 3u);
}

TEST(ChunkReads, AChunkedFileGivesItsLineNameAtItsFirstAndLastRecord) {
  auto d = ReadDescription(std::string("chunkprocessing 1\nfilepattern ^ln_(?<linename>L\\d+)\n") + kSecondsBlock);
  auto copy = d->Clone();
  copy->fileName = WriteTempFile("ln_L7.txt", "t=0:1 v=1\nt=0:2 v=2\nt=0:3 v=3\n");
  RecordingStore store;
  std::string error;
  while (copy->dataFile || store.records.empty()) {
    store.stopAfter = store.records.size() + 1;
    ASSERT_EQ(0, copy->ParseDataFile(error, RecordInto, &store, copy->fileName, VariableFunctionMap()));
  }
  std::vector<double> times;
  for (const auto& r : store.Named("linename")) {
    EXPECT_EQ(r.value.text, "L7");
    times.push_back(r.time);
  }
  EXPECT_EQ(times, (std::vector<double>{1, 3}));
}

// The whole-file spreading (SpreadTimes) is the oracle of the spreading in pieces.
TEST(AlignedSpreader, PiecesGiveTheWholeFileSpreading) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    // Stamps of whole seconds with 1 to 5 readings each, sometimes a gap.
    std::vector<double> stamps;
    const int seconds = 1 + static_cast<int>(random() % 12);
    double second = 100;
    for (int s = 0; s < seconds; ++s) {
      const int readings = 1 + static_cast<int>(random() % 5);
      for (int r = 0; r < readings; ++r) stamps.push_back(second);
      second += 1 + (random() % 4 == 0 ? 2 : 0);
    }
    std::vector<double> expected = stamps;
    SpreadTimes(1, expected, -1.0);

    AlignedSpreader spreader;
    for (double t : stamps) spreader.Add("v", t, DataValue());
    spreader.FinishLearning();
    std::vector<double> spread;
    std::size_t k = 0;
    while (k < stamps.size()) {
      CDataSequence piece;
      piece.Clear();
      const std::size_t n = 1 + random() % 6;
      for (std::size_t i = 0; i < n && k < stamps.size(); ++i, ++k) piece.Add("v", stamps[k], DataValue());
      CDataSequence ready;
      ready.Clear();
      // No record spread later falls at or before the time settled before (with fewer than two
      // change points the stamps stay, and they come in time order).
      const double settled = seconds >= 3 ? spreader.SettledTime() : -1.0;
      spreader.Spread(piece, k == stamps.size(), &ready);
      for (const auto& r : ready.lists["v"]) {
        EXPECT_GT(r.time, settled) << "trial " << trial << ": " << r.time << " after settling " << settled;
        spread.push_back(r.time);
      }
    }
    EXPECT_EQ(spread, expected) << "trial " << trial;
    EXPECT_EQ(spreader.Waiting(), 0u);
  }
}

struct ProgressLog {
  std::vector<std::pair<int, std::string>> calls;
};

void Record(void* data, int percent, const char* text) {
  static_cast<ProgressLog*>(data)->calls.emplace_back(percent, text);
}

struct Conversion {
  std::string message;
  std::string table;
  ProgressLog progress;
};

Conversion Convert(const std::string& task, const std::vector<std::pair<std::string, std::string>>& files,
            const std::string& output = "out.dat") {
  Conversion run;
  CInterpolPlugin plugin;
  plugin.inputFiles.push_back(WriteTempFile("run.task", task));
  for (const auto& f : files) plugin.inputFiles.push_back(f.second.empty() ? f.first : WriteTempFile(f.first, f.second));
  plugin.outputFile = TestFolder() + "/" + output;
  plugin.progressData = &run.progress;
  plugin.progressFunction = Record;
  plugin.RunConversion();
  run.message = plugin.message;
  run.table = ReadWholeFile(plugin.outputFile);
  return run;
}

std::string Task(const std::string& header, bool chunked) {
  return "#TASKFILE t\n" + header + "end\nstart\nfilepattern ^nav\n" + (chunked ? "chunkprocessing 1\n" : "") +
         "regexp\nt=(?<hh>\\d+):(?<sec>[\\d.]+)\\s+x=(?<x>[\\d.]+)\nregexpend\nvar x none\nend\n"
         "start\nfilepattern ^ord\nregexp\nt=(?<hh>\\d+):(?<sec>[\\d.]+)\\s+y=(?<y>[\\d.]+)\nregexpend\nvar y none\nend\n";
}

std::string Lines(const char* key, const std::vector<double>& times) {
  std::string text;
  for (double t : times) text += "t=0:" + std::to_string(t) + " " + key + "=" + std::to_string(t / 10) + "\n";
  return text;
}

TEST(ChunkMode, ProgressFollowsTheIndexSpan) {
  Conversion run = Convert(Task("chunkduration 100\n", true), {{"nav.txt", Lines("x", {0.5, 50, 120, 260})}});
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Start building sequence..."}, {0, "Sequence complete!"}, {0, "Processing data..."},
      {46, "Processing data chunks ..."}, {100, "Processing data chunks ..."}, {100, "Processing data chunks ..."}};
  EXPECT_EQ(run.progress.calls, expected);
  EXPECT_NE(run.message.find("RECORDS SAVED: 4\n"), std::string::npos) << run.message;
}

TEST(ChunkMode, WritesEveryRowOnceAsTheOrdinaryConversion) {
  std::vector<double> nav, ord;
  for (int k = 0; k < 60; ++k) nav.push_back(10 + 2.5 * k);
  for (int k = 0; k < 40; ++k) ord.push_back(5 + 4.0 * k);
  const std::vector<std::pair<std::string, std::string>> files = {{"nav.txt", Lines("x", nav)},
                                                                   {"ord.txt", Lines("y", ord)}};
  for (const char* header : {"", "show_interval true\n", "output true\n"}) {
    Conversion whole = Convert(Task(header, false), files);
    for (const char* duration : {"1", "7", "30"}) {
      Conversion chunked = Convert(Task(std::string(header) + "chunkduration " + duration + "\n", true), files);
      EXPECT_EQ(chunked.table, whole.table) << header << duration;
    }
  }
}

TEST(ChunkMode, TheHeaderIsWrittenWhenEveryChunkLiesAfterTheOrdinaryData) {
  Conversion run = Convert(Task("", true), {{"nav.txt", Lines("x", {500, 501})}, {"ord.txt", Lines("y", {10, 20})}});
  EXPECT_EQ(run.table, "x\ty\tdate time\n");
}

TEST(ChunkMode, FailureCountsOfAllChunksAreKept) {
  std::vector<double> nav;
  for (int k = 0; k < 20; ++k) nav.push_back(10 + k);
  Conversion run = Convert(Task("chunkduration 3\nformula channel bad = x + nothing.field\n", true),
                    {{"nav.txt", Lines("x", nav)}});
  EXPECT_NE(run.message.find("Cannot evaluate variable \"bad\" count 20\n"), std::string::npos) << run.message;
}

TEST(ChunkMode, AChunkFileThatCannotBeOpenedIsReported) {
  const std::string missing = TestFolder() + "/nav_missing.txt";
  Conversion run = Convert(Task("", true), {{missing, ""}});
  EXPECT_NE(run.message.find("Error Cannot open file " + missing + " count 1\n"), std::string::npos) << run.message;
}

TEST(ChunkMode, RegisterChunkFileCopiesAMatchingDescription) {
  auto d = ReadDescription(std::string("chunkprocessing 1\nfilepattern ^nav\n") + kSecondsBlock);
  ChunkFileList files;
  EXPECT_EQ(0, RegisterChunkFile("C:\\survey\\other.txt", *d, files));
  EXPECT_EQ(1, RegisterChunkFile("C:\\survey\\nav1.txt", *d, files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->fileName, "C:\\survey\\nav1.txt");
  EXPECT_EQ(files[0]->chunkProcessing, 1);
}

}  // namespace
