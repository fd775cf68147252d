// End to end through the host: a table of task files, each converted whole and with its logs read
// in chunks at several chunk durations. The chunked conversion must give the same table, byte for
// byte, the same summary and the same exit status: map filters that move rows across the seams,
// the PPS table, sparse variables, a log whose clock goes back and an input that cannot be read.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "NumberText.h"

namespace {

namespace fs = std::filesystem;

std::string Clock(double t) {
  const int h = static_cast<int>(t / 3600);
  const int m = static_cast<int>((t - h * 3600) / 60);
  return FormatText("%02d:%02d:%06.3f", h, m, t - h * 3600 - m * 60);
}

// One log line: "T <clock>" and the words.
std::string Line(double t, const std::string& words) { return "T " + Clock(t) + " " + words + "\n"; }

// A description of the files starting with prefix, whose lines are "T <clock>" followed by
// NAME=value words; each listed name is an optional group and a variable ("name:type").
std::string Description(const std::string& prefix, const std::vector<std::string>& names, bool chunked,
                        const std::string& extra = "") {
  std::string pattern = "T\\s(?<hh>\\d+):(?<mm>\\d+):(?<sec>[\\d.]+)";
  std::string vars;
  for (const std::string& entry : names) {
    const std::string name = entry.substr(0, entry.find(':'));
    const std::string type = entry.find(':') == std::string::npos ? "0" : entry.substr(entry.find(':') + 1);
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    pattern += "(?:\\s" + upper + "=(?<" + name + ">[-\\w.]+))?";
    vars += "var " + name + " none " + type + "\n";
  }
  return "start\nfilepattern ^" + prefix + "\n" + (chunked ? "chunkprocessing 1\n" : "") + extra + "regexp\n" +
         pattern + "\\s*$\nregexpend\n" + vars + "end\n";
}

struct Files {
  std::vector<std::pair<std::string, std::string>> logs;  // name, text
  std::vector<std::string> folders;                        // inputs that are folders
};

struct SeamCase {
  const char* name;
  std::string header;
  // The body for the given chunking: every description of a chunked log gets chunkprocessing.
  std::function<std::string(bool)> body;
  std::function<Files()> files;
  std::vector<const char*> durations;
  const char* output;
};

struct Conversion {
  HostResult run;
  std::string table;
};

Conversion Convert(const fs::path& folder, const SeamCase& c, bool chunked, const char* duration) {
  const std::string task = "#TASKFILE seam\n" + c.header + "chunkduration " + duration + "\nend\n" + c.body(chunked);
  Write(folder / "run.task", task);
  const fs::path out = folder / c.output;
  fs::remove(out);
  std::vector<std::string> args = {"-o", out.string(), (folder / "run.task").string()};
  const Files files = c.files();
  for (const auto& log : files.logs) args.push_back((folder / log.first).string());
  for (const auto& name : files.folders) args.push_back((folder / name).string());
  Conversion result{RunHost(args), ""};
  result.table = Read(out);
  return result;
}

// Pulse lines P=1 at logger time 1000 + 1.01 k, the receiver's time G 0.12 s later, a reading F
// 0.5 s after the pulse.
Files PulseLogs() {
  std::string log;
  for (int k = 0; k < 10; ++k) {
    const double t = 1000 + 1.01 * k;
    log += Line(t, "P=1") + Line(t + 0.12, FormatText("G=%d", 5000 + k)) + Line(t + 0.5, FormatText("F=%d", k));
  }
  return {{{"log_1.txt", log}}, {}};
}

// As PulseLogs, the time line before its pulse (for the mode that pairs a pulse after the time).
Files TimeFirstLogs() {
  std::string log;
  for (int k = 0; k < 12; ++k) {
    const double t = 1000 + 1.02 * k;
    log += Line(t, FormatText("G=%d", 6000 + k)) + Line(t + 0.05, "P=1") + Line(t + 0.4, FormatText("F=%d", 3 * k));
  }
  return {{{"log_1.txt", log}}, {}};
}

// One reading a second, and fixes that carry a time 15 s before (or 7 s after) their line.
Files FixLogs() {
  std::string log;
  for (int t = 1000; t < 1030; ++t) {
    log += Line(t, FormatText("X=%d", t));
    if (t == 1015 || t == 1020 || t == 1025) log += Line(t + 0.25, FormatText("FIX=%d Z=%d", t - 15, (t - 1010) / 5));
    if (t == 1003) log += Line(t + 0.5, "FIX=1010.5 Z=9");
  }
  return {{{"log_1.txt", log}}, {}};
}

// A 10 Hz navigation of 25000 lines and an ordinary file with two values 42 minutes apart.
Files SparseOrdinaryLogs() {
  std::string nav;
  for (int k = 0; k < 25000; ++k) nav += Line(1000 + 0.1 * k, FormatText("X=%d", k % 1000));
  const std::string sparse = Line(1000, "S=1") + Line(1000 + 42 * 60, "S=2");
  return {{{"log_1.txt", nav}, {"sparse_1.txt", sparse}}, {}};
}

// A log whose clock is set back after six lines.
Files ClockBackLogs() {
  std::string log;
  for (int t = 1000; t < 1006; ++t) log += Line(t, FormatText("X=%d", t));
  for (int t = 990; t < 993; ++t) log += Line(t, FormatText("X=%d", t));
  return {{{"log_1.txt", log}}, {}};
}

// A readable log, and a folder named like a log.
Files FolderLogs() {
  std::string log;
  for (int t = 1000; t < 1010; ++t) log += Line(t, FormatText("X=%d", t));
  return {{{"log_1.txt", log}}, {"log_2.txt"}};
}

// Two logs: a navigation with lines and a sparse reading; the pulse files of a PPS table.
Files SurveyLogs() {
  std::string nav, mag, pulses;
  for (int k = 0; k <= 120; ++k) {
    const double t = 1000 + 0.5 * k;
    nav += Line(t, FormatText("X=%.2f L=%c", 10 + 0.25 * k, "ABC"[k / 45]));
  }
  for (int k = 0; 1001.3 + 7.7 * k < 1060; ++k) mag += Line(1001.3 + 7.7 * k, FormatText("M=%.1f", 48000 + k * 1.5));
  for (int k = 0; k < 70; ++k) {
    pulses += Line(999 + 1.001 * k, "PULSE=1");
    pulses += Line(999 + 1.001 * k + 0.2, FormatText("GPS=%d", 3000 + k));
  }
  return {{{"nav_1.txt", nav}, {"mag_1.txt", mag}, {"pulses_1.txt", pulses}}, {}};
}

// A 10 Hz navigation of one survey line 400 s long, named by its file, and a 1 Hz reading.
Files LongLineLogs() {
  std::string nav, mag;
  for (int k = 0; k < 4000; ++k) nav += Line(1000 + 0.1 * k, FormatText("X=%d", k));
  for (int k = 0; k < 400; ++k) mag += Line(1000.05 + k, FormatText("M=%d", 48000 + k));
  return {{{"nav_A.txt", nav}, {"mag_1.txt", mag}}, {}};
}

std::string LongLineBody(bool chunked) {
  std::string nav = Description("nav_", {"x"}, chunked);
  nav.replace(nav.find("^nav_"), 5, "^nav_(?<linename>[A-Z]+)");
  return nav + Description("mag_", {"m"}, chunked);
}

std::string SurveyBody(bool chunked, const std::string& magExtra) {
  return Description("nav_", {"x", "l:2"}, chunked) + Description("mag_", {"m"}, chunked, magExtra);
}

const char* const kPpsTable =
    "startppstable\nppsvar pulse\ntimevar gps\nend\n"
    "start\nfilepattern ^pulses_\nregexp\n"
    "T\\s(?<hh>\\d+):(?<mm>\\d+):(?<sec>[\\d.]+)(?:\\sPULSE=(?<pulse>\\d+))?(?:\\sGPS=(?<gps>[\\d.]+))?\\s*$\n"
    "regexpend\nvar pulse none 1\nvar gps none\nend\nendppstable\n";

std::vector<SeamCase> Cases() {
  auto one = [](std::vector<std::string> names) {
    return [names](bool chunked) { return Description("log_", names, chunked); };
  };
  std::vector<SeamCase> cases;
  cases.push_back({"AlignPPS re-times each row once", "interpolate false\nmapfilter AlignPPS g p pps_first_time_after\n",
                   one({"p", "g", "f"}), PulseLogs, {"3", "1", "7"}, "t.dat"});
  cases.push_back({"AlignPPS with interpolation", "mapfilter AlignPPS g p pps_first_time_after 1\n",
                   one({"p:1", "g", "f"}), PulseLogs, {"3", "2"}, "t.dat"});
  cases.push_back({"AlignPPS pairing a pulse after its time", "mapfilter AlignPPS g p pps_first_pps_after\n",
                   one({"p", "g", "f"}), TimeFirstLogs, {"3", "5"}, "t.dat"});
  cases.push_back({"ReplaceTimes moving values earlier and later", "mapfilter ReplaceTimes fix z\n",
                   one({"x", "fix", "z"}), FixLogs, {"5", "2", "11"}, "t.dat"});
  cases.push_back({"RemoveDataVars", "mapfilters\nRemoveDataVars z\nendmapfilters\n", one({"x", "fix", "z"}), FixLogs,
                   {"5", "3"}, "t.dat"});
  cases.push_back({"a sparse ordinary variable beyond many held rows", "", [](bool chunked) {
                     return Description("log_", {"x"}, chunked) + Description("sparse_", {"s"}, false);
                   },
                   SparseOrdinaryLogs, {"100"}, "t.dat"});
  cases.push_back({"a clock set back", "", one({"x"}), ClockBackLogs, {"2", "100"}, "t.dat"});
  cases.push_back({"an input that cannot be read", "", one({"x"}), FolderLogs, {"3"}, "t.dat"});
  cases.push_back({"lines and a sparse chunked variable", "line l\nshow_interval true\n",
                   [](bool chunked) { return SurveyBody(chunked, ""); }, SurveyLogs, {"4", "13"}, "t.xyz"});
  cases.push_back({"a survey line longer than a seam carries", "line linename\n",
                   LongLineBody, LongLineLogs, {"100", "37"}, "t.dat"});
  cases.push_back({"the PPS table", kPpsTable, [](bool chunked) {
                     return SurveyBody(chunked, "ppstimetranform\n") +
                            (chunked ? "" : "");  // the pulse files are read by the block alone
                   },
                   SurveyLogs, {"4", "9"}, "t.dat"});
  return cases;
}

TEST(ChunkSeam, ChunkedConversionsWriteTheWholeConversionsTable) {
  const fs::path root = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_chunk_seam";
  const std::vector<SeamCase> cases = Cases();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SeamCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const fs::path folder = root / std::to_string(k);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const Files files = c.files();
    for (const auto& log : files.logs) Write(folder / log.first, log.second);
    for (const auto& name : files.folders) fs::create_directories(folder / name);

    const Conversion whole = Convert(folder, c, false, "100");
    ASSERT_GT(std::count(whole.table.begin(), whole.table.end(), '\n'), 5) << whole.run.out;
    for (const char* duration : c.durations) {
      const Conversion chunked = Convert(folder, c, true, duration);
      EXPECT_EQ(chunked.run.status, whole.run.status) << "duration " << duration << "\n" << chunked.run.out;
      EXPECT_EQ(chunked.run.out, whole.run.out) << "duration " << duration;
      EXPECT_TRUE(chunked.table == whole.table) << "duration " << duration << "\nwhole:\n"
                                                << whole.table << "\nchunked:\n"
                                                << chunked.table;
    }
  }
}

// The whole conversions of the cases give what the logs say, so that the comparison above compares
// tables that are right.
TEST(ChunkSeam, TheWholeConversionsAreRight) {
  const fs::path root = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_chunk_seam_whole";
  const std::vector<SeamCase> cases = Cases();
  auto run = [&](std::size_t k) {
    const fs::path folder = root / std::to_string(k);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const Files files = cases[k].files();
    for (const auto& log : files.logs) Write(folder / log.first, log.second);
    for (const auto& name : files.folders) fs::create_directories(folder / name);
    return Convert(folder, cases[k], false, "100");
  };
  // 30 rows on the reference clock: the first pulse row at 5000, the last reading at 5009.5.
  const Conversion pps = run(0);
  EXPECT_EQ("RECORDS SAVED: 30\n", pps.run.out);
  EXPECT_NE(pps.table.find("\t 02/29/80 01:23:20.000\n"), std::string::npos) << pps.table;
  // Three fixes moved 15 s back and one 7 s on: 30 + 4 rows.
  EXPECT_EQ("RECORDS SAVED: 34\n", run(3).run.out);
  // Every navigation row has the sparse value; the row of its second value alone has no X.
  const Conversion sparse = run(5);
  EXPECT_EQ("RECORDS SAVED: 25001\n", sparse.run.out);
  EXPECT_EQ(1, std::count(sparse.table.begin(), sparse.table.end(), '*')) << sparse.table.substr(0, 2000);
  EXPECT_EQ("RECORDS SAVED: 9\n", run(6).run.out);
  const Conversion folder = run(7);
  EXPECT_EQ(1, folder.run.status);
  EXPECT_NE(folder.run.out.find("Error Cannot read file log_2.txt count 1\n"), std::string::npos) << folder.run.out;
}

}  // namespace

// Where more than the carried rows lie between a seam and the last value of some variable, the
// next chunk's line trim may differ from the whole reading's if a change of line lies among the
// rows left out: the summary says so. (One line throughout, as in the case of a line named by its
// file above, leaves the trim as it is, and the summary says nothing.)
TEST(ChunkSeam, TheSummaryTellsOfAChangeOfLineAmongTheRowsLeftOut) {
  const fs::path folder = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_chunk_seam_lines";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // 10 Hz navigation over the lines A, B and C, and a reading every 150 s: its last value lies
  // more than 1000 rows before some seams, with the change of line in between.
  std::string nav, mag;
  for (int k = 0; k < 6000; ++k)
    nav += Line(1000 + 0.1 * k, FormatText("X=%d L=%s", k, k < 1000 ? "A" : k < 1100 ? "B" : "C"));
  for (int k = 0; k < 5; ++k) mag += Line(1000.05 + 150 * k, FormatText("M=%d", k));
  Write(folder / "nav_1.txt", nav);
  Write(folder / "mag_1.txt", mag);
  std::string out[2], table[2];
  for (bool chunked : {false, true}) {
    Write(folder / "run.task", "#TASKFILE lines\nline l\nchunkduration 30\nend\n" +
                                   Description("nav_", {"x", "l:2"}, chunked) + Description("mag_", {"m"}, chunked));
    out[chunked] = RunHost({"-o", (folder / "t.dat").string(), (folder / "run.task").string(),
                            (folder / "nav_1.txt").string(), (folder / "mag_1.txt").string()})
                       .out;
    table[chunked] = Read(folder / "t.dat");
  }
  const std::string note = "Chunk processing carried only the last 1000 rows of a survey line";
  EXPECT_EQ(out[0].find(note), std::string::npos) << out[0];
  EXPECT_NE(out[1].find(note), std::string::npos) << out[1];
  EXPECT_TRUE(table[0] == table[1]);
}

// A chunked run does not run the callbacks block; the summary names every block left out.
TEST(ChunkSeam, TheSummaryNamesTheFunctionBlocksNotRun) {
  const fs::path folder = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_chunk_seam_callbacks";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string log;
  for (int t = 1000; t < 1010; ++t) log += Line(t, FormatText("LON=%.4f LAT=%.4f", 170 + 0.0001 * t, -45.0));
  Write(folder / "log_1.txt", log);
  const std::string callbacks =
      "startcallbacks\n"
      "int_ProjectCoords\ninvar lon\ninvar lat\noutvar east\noutvar north\n"
      "proj_from \"+proj=longlat +datum=WGS84\"\nproj_to \"+proj=utm +zone=59 +south +datum=WGS84\"\nendfunction\n"
      "int_ComputeLayBack\ninvar lon\ninvar lat\ninvar lon\noutvar tlon\noutvar tlat\nendfunction\n"
      "endcallbacks\n";
  for (bool chunked : {false, true}) {
    Write(folder / "run.task", "#TASKFILE callbacks\nend\n" + Description("log_", {"lon", "lat"}, chunked) + callbacks);
    const HostResult r =
        RunHost({"-o", (folder / "t.dat").string(), (folder / "run.task").string(), (folder / "log_1.txt").string()});
    EXPECT_EQ(0, r.status) << r.out;
    const std::string header = Read(folder / "t.dat").substr(0, Read(folder / "t.dat").find('\n'));
    if (chunked) {
      EXPECT_EQ("RECORDS SAVED: 10\n"
                "Function block \"int_ComputeLayBack\" not run in chunk processing count 1\n"
                "Function block \"int_ProjectCoords\" not run in chunk processing count 1\n",
                r.out);
      EXPECT_EQ("lat\tlon\tdate time", header);
    } else {
      EXPECT_EQ(r.out.find("not run"), std::string::npos) << r.out;
      EXPECT_NE(header.find("east"), std::string::npos) << header;
    }
  }
}
