// End to end: a magnetometer logger whose clock is set wrong and drifts, re-aligned to GPS time by
// the pulses it logged and the receiver's time messages.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "NumberText.h"

namespace {

namespace fs = std::filesystem;

const char* const kClockTask =
    "#TASKFILE Magnetometer on the logger's clock\n"
    "format %.2lf\n"
    "mainvar mag\n"
    "startppstable\n"
    "ppsvar pulse\n"
    "timevar gps\n"
    "ppsvalue 1\n"
    "ppstimediff 0.9\n"
    "end\n"
    "start\n"
    "filepattern ^pps_\n"
    "regexp\n"
    "L=(?<hh>\\d\\d):(?<mm>\\d\\d):(?<sec>[\\d.]+) \\s+ PPS \\s+ (?<pulse>\\d)\n"
    "regexpend\n"
    "var pulse none 1\n"
    "end\n"
    "start\n"
    "filepattern ^gpstime_\n"
    "regexp\n"
    "L=(?<hh>\\d\\d):(?<mm>\\d\\d):(?<sec>[\\d.]+) \\s+ GPS=(?<D>\\d\\d)(?<MO>\\d\\d)(?<Y>\\d\\d),"
    "(?<H>\\d\\d)(?<MI>\\d\\d)(?<S>\\d\\d)\n"
    "regexpend\n"
    "aggvar gps none int_ComputeTime none D MO Y H MI S\n"
    "end\n"
    "endppstable\n"
    "end\n"
    "start\n"
    "filepattern ^mag_\n"
    "ppstimetranform\n"
    "regexp\n"
    "(?<hh>\\d\\d):(?<mm>\\d\\d):(?<sec>[\\d.]+) \\s+ (?<mag>[\\d.]+)\n"
    "regexpend\n"
    "var mag none\n"
    "end\n";

// The logger's clock at g seconds after 12:00:00 GPS time: 7.5 s ahead at the start, gaining
// 300 ppm for a minute and then losing 200 ppm. Its rate changes only at a pulse, so the table
// maps it back exactly.
constexpr double kStart = 12 * 3600.0 + 7.5;
double LoggerClock(double g) {
  return g <= 60.0 ? kStart + g * (1 + 3e-4) : kStart + 60.0 * (1 + 3e-4) + (g - 60.0) * (1 - 2e-4);
}
double GpsSeconds(double logger) {
  const double knee = LoggerClock(60.0);
  return logger <= knee ? (logger - kStart) / (1 + 3e-4) : 60.0 + (logger - knee) / (1 - 2e-4);
}

std::string LoggerTime(double seconds) {
  const int h = static_cast<int>(seconds / 3600);
  const int m = static_cast<int>((seconds - h * 3600) / 60);
  return FormatText("%02d:%02d:%07.4f", h, m, seconds - h * 3600 - m * 60);
}

// Writes the pulse, time and magnetometer logs and the task file into root; returns the logger
// time of every reading, in file order.
std::vector<double> WriteClockFiles(const fs::path& root, const std::string& task) {
  fs::remove_all(root);
  fs::create_directories(root);

  // A pulse every GPS second; its time message 0.2-0.5 s later. The pulse of second 37 was
  // missed, the message of second 55 was lost, and two stray marks of value 0 are in the log.
  std::string pulses;
  std::string times;
  for (int k = 0; k <= 120; ++k) {
    const double at = LoggerClock(k);
    if (k != 37) pulses += "L=" + LoggerTime(at) + " PPS 1\n";
    if (k == 20 || k == 90) pulses += "L=" + LoggerTime(at + 0.1) + " PPS 0\n";
    if (k != 55)
      times += "L=" + LoggerTime(at + 0.2 + 0.003 * (k % 100)) + FormatText(" GPS=311214,12%02d%02d\n", k / 60, k % 60);
  }
  Write(root / "pps_L1.txt", pulses);
  Write(root / "gpstime_L1.txt", times);

  // Readings every quarter of a logger second, from before the first pulse to after the last.
  std::string mag;
  std::vector<double> loggerTimes;
  for (double at = kStart - 1.0; at < LoggerClock(120) + 2.0; at += 0.25) {
    loggerTimes.push_back(std::round(at * 1e4) / 1e4);
    mag += LoggerTime(at) + FormatText(" %.2f\n", 40000.0 + static_cast<double>(loggerTimes.size()));
  }
  Write(root / "mag_L1.txt", mag);
  Write(root / "clock.task", task);
  return loggerTimes;
}


TEST(ClockAlignment, APPSTableMovesTheReadingsOntoGPSTime) {
  const fs::path root = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_host_clock";
  const std::vector<double> loggerTimes = WriteClockFiles(root, kClockTask);

  const fs::path table = root / "clock.dat";
  HostResult r = RunHost({"-o", table.string(), (root / "clock.task").string(), (root / "pps_L1.txt").string(),
                          (root / "gpstime_L1.txt").string(), (root / "mag_L1.txt").string()});
  // The pulse and time files are read by the PPS table alone, and count as read.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, FormatText("RECORDS SAVED: %zu\n", loggerTimes.size()));

  std::istringstream rows(Read(table));
  std::string line;
  std::getline(rows, line);
  EXPECT_EQ(line, "mag\tdate time");
  std::size_t seen = 0;
  while (std::getline(rows, line)) {
    // "MAG<TAB> MM/DD/YY HH:MM:SS.mmm"
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    ASSERT_EQ(line.size(), tab + 23) << line;
    const double value = TextToDouble(line.c_str());
    EXPECT_EQ(line.substr(tab + 2, 8), "12/31/14") << line;
    const char* clock = line.c_str() + tab + 11;
    const double gps = TextToInt(clock) * 3600.0 + TextToInt(clock + 3) * 60.0 + TextToDouble(clock + 6) - 12 * 3600.0;
    const std::size_t index = static_cast<std::size_t>(std::lround(value - 40000.0)) - 1;
    ASSERT_LT(index, loggerTimes.size()) << line;
    const double expected = GpsSeconds(loggerTimes[index]);
    // The table writes milliseconds, the logger a tenth of one; ignoring the drift would be up to
    // 18 ms off, a wrong pairing a whole second.
    EXPECT_NEAR(gps, expected, 0.0012) << line;
    EXPECT_EQ(index, seen) << "rows out of order at " << line;
    ++seen;
  }
  EXPECT_EQ(seen, loggerTimes.size());
}

// The magnetometer log read in chunks of 10 s goes through the same clock map: the table is the
// one the whole reading writes, byte for byte.
TEST(ClockAlignment, ChunkedReadingWritesTheSameTable) {
  const fs::path root = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_host_clock_chunks";
  std::string chunked = kClockTask;
  chunked.replace(chunked.find("mainvar mag\n"), 12, "mainvar mag\nchunkduration 10\n");
  chunked.replace(chunked.find("ppstimetranform\n"), 16, "ppstimetranform\nchunkprocessing 1\n");
  std::vector<std::string> tables;
  std::vector<std::string> outs;
  for (const std::string& task : {std::string(kClockTask), chunked}) {
    WriteClockFiles(root, task);
    const fs::path table = root / "clock.dat";
    HostResult r = RunHost({"-o", table.string(), (root / "clock.task").string(), (root / "pps_L1.txt").string(),
                            (root / "gpstime_L1.txt").string(), (root / "mag_L1.txt").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    tables.push_back(Read(table));
    outs.push_back(r.out);
  }
  EXPECT_NE(chunked, kClockTask);
  EXPECT_EQ(outs[1], outs[0]);
  EXPECT_GT(tables[0].size(), 1000u);
  EXPECT_EQ(tables[1], tables[0]);
}

}  // namespace
