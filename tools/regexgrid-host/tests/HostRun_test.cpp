// End to end: the host program loading the built library, discovering task files and converting a
// real GPS log and a magnetometer log into both table forms.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "NumberText.h"

namespace {

namespace fs = std::filesystem;

// The header, up to the first "end", sets the number format, the main variable, the line variable
// taken from the GPS file name, and reportcounts. The GPS description's $GPRMC pattern runs over
// three regexp lines, captures the sentence body and its two hex digits for the checksum, prints
// lat and lon with six decimals and negates lat when ns is S; the magnetometer description reads
// an ISO date, a time and the reading.
const char* const kNavTask =
    "#TASKFILE GPS and magnetometer\n"
    "#FILTER Logs|*.log;*.txt\n"
    "format %.3lf\n"
    "mainvar mag\n"
    "line linename\n"
    "reportcounts\n"
    "end\n"
    "start\n"
    "filepattern ^gps_(?<linename>L\\d+)\n"
    "regexp\n"
    "(?<stringforchecksum>\\$GPRMC,(?<hh>\\d\\d)(?<mm>\\d\\d)(?<sec>\\d\\d(?:\\.\\d+)?),A,\n"
    "(?<lat>\\d+\\.\\d+),(?<ns>[NS]),(?<lon>\\d+\\.\\d+),(?<ew>[EW]),[^,]*,[^,]*,\n"
    "(?<day>\\d\\d)(?<month>\\d\\d)(?<year>\\d\\d)[^*]*)\\*(?<checksum>[0-9A-F]{2})\n"
    "regexpend\n"
    "var lat none 0 1 0 0 %.6lf\n"
    "var lon none 0 1 0 0 %.6lf\n"
    "negate ns lat S\n"
    "end\n"
    "start\n"
    "filepattern ^mag_\n"
    "regexp\n"
    "(?<year>\\d{4})-(?<month>\\d\\d)-(?<day>\\d\\d)\\s+(?<hh>\\d\\d):(?<mm>\\d\\d):(?<sec>[\\d.]+)\\s+"
    "(?<mag>[\\d.]+)\n"
    "regexpend\n"
    "var mag none\n"
    "end\n";

// A survey folder: the library with its taskfiles folder, a GPS log, a magnetometer log sampled
// every half second, and the task file once more among the data.
class HostRun : public testing::Test {
 protected:
  // Each test gets its own folder named after the test, holding a copy of the built library with a
  // taskfiles folder beside it. Only nav.task there qualifies, as the listing test shows:
  // notes.txt has the #TASKFILE line but not the .task name, and other.task lacks the #TASKFILE
  // line. The magnetometer log has 50 readings every 0.5 s from 03:07:19.000 to 03:07:43.500, and
  // nav-copy.txt is the task file again under a data-like name, for the built-in interface to find
  // among the inputs.
  void SetUp() override {
    // One folder per test under the build folder, so that tests and builds may run side by side.
    root = fs::path(SUITE_BINARY_DIR) / "test-files" /
           (std::string("regexgrid_host_run_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "taskfiles");
    library = root / "libregexgrid.so";
    fs::copy_file(REGEXGRID_LIBRARY, library);
    Write(root / "taskfiles" / "nav.task", kNavTask);
    Write(root / "taskfiles" / "notes.txt", "#TASKFILE no .task in the name\n");
    Write(root / "taskfiles" / "other.task", "# just a comment\n");
    fs::copy_file(std::string(SUITE_SOURCE_DIR) + "/tools/regexgrid-host/tests/data/bu353s4.log",
                  root / "gps_L102.log");
    std::string mag;
    for (int i = 0; i < 50; ++i) {
      double t = 19.0 + 0.5 * i;
      mag += FormatText("2014-12-31 03:07:%06.3f %.2f\n", t, 48123.45 + 0.1 * i);
    }
    Write(root / "mag_L102.txt", mag);
    Write(root / "nav-copy.txt", kNavTask);
  }

  // The shared arguments name the library, the output and the two logs but no task file: callers
  // add one or choose an interface with -i.
  std::vector<std::string> Common(const std::string& output) {
    return {"-l", library.string(), "-o", (root / output).string(), (root / "gps_L102.log").string(),
            (root / "mag_L102.txt").string()};
  }

  fs::path root;
  fs::path library;
};

// Interface 0 comes from nav.task, its filter keeping the space after "#FILTER", hence two spaces
// after the bar; interface 1 is the built-in one, and there is no third.
TEST_F(HostRun, ListsTheQualifyingTaskFilesAndTheBuiltInInterface) {
  HostResult r = RunHost({"-l", library.string(), "--list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("interface 0: GPS and magnetometer |  Logs|*.log;*.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("interface 1: Universal REGEXP converison to SURFER DAT | All files (*.*)|*.*\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("interface 2"), std::string::npos);
}

// The RMC fixes of the log as (seconds of day, latitude), read without the plug-in.
std::vector<std::pair<double, double>> Fixes(const fs::path& log) {
  // Latitude stays in the log's ddmm.mmmm form, as the table's lat column has it, and is negated
  // for S as the task's negate line does; times are seconds of the day from the hhmmss.ss field.
  std::vector<std::pair<double, double>> fixes;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("$GPRMC,", 0) != 0) continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) f.push_back(field);
    double t = std::stoi(f[1].substr(0, 2)) * 3600 + std::stoi(f[1].substr(2, 2)) * 60 + std::stod(f[1].substr(4));
    fixes.push_back({t, std::stod(f[3]) * (f[4] == "S" ? -1 : 1)});
  }
  return fixes;
}

// Splits a table into rows at newlines and cells at tabs; the header is the first row.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream s(table);
  std::string line;
  while (std::getline(s, line)) {
    std::vector<std::string> cells;
    std::stringstream c(line);
    std::string cell;
    while (std::getline(c, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// 50 readings give 49 rows, the first 49 readings in order, as the mag column check shows. Each
// row's latitude must equal the straight-line interpolation between the fixes on either side
// within 1e-6, and columns come in name order with date time last.
TEST_F(HostRun, BuiltInInterfaceFindsTheTaskFileAndInterpolatesGpsAtMagnetometerTimes) {
  std::vector<std::string> args = Common("out.dat");
  args.push_back((root / "nav-copy.txt").string());
  HostResult r = RunHost(args);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("RECORDS SAVED: 49\n\nVariable", 0), 0u) << r.out;

  std::vector<std::vector<std::string>> rows = Rows(Read(root / "out.dat"));
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"lat", "linename", "lon", "mag", "date time"}));
  auto fixes = Fixes(root / "gps_L102.log");
  ASSERT_EQ(fixes.size(), 25u);
  int interpolated = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    const std::string& when = rows[i][4];  // " 12/31/14 03:07:19.500"
    ASSERT_EQ(when.substr(0, 10), " 12/31/14 ");
    double t = std::stoi(when.substr(10, 2)) * 3600 + std::stoi(when.substr(13, 2)) * 60 + std::stod(when.substr(16));
    // The test's own linear interpolation between the neighbouring fixes.
    std::size_t k = 1;
    while (k + 1 < fixes.size() && fixes[k].first < t) ++k;
    // The search stops at the first fix not earlier than t, or at the last fix; f is the fraction
    // of the way from the fix before it.
    double f = (t - fixes[k - 1].first) / (fixes[k].first - fixes[k - 1].first);
    double lat = fixes[k - 1].second + f * (fixes[k].second - fixes[k - 1].second);
    EXPECT_NEAR(std::stod(rows[i][0]), lat, 1e-6) << when;
    EXPECT_EQ(rows[i][1], "L102");
    EXPECT_NEAR(std::stod(rows[i][3]), 48123.45 + 0.1 * (i - 1), 1e-9);
    if (std::fmod(t, 1.0) != 0.0) ++interpolated;
  }
  // The 24 rows off whole seconds are the times 19.5, 20.5, through 42.5.
  EXPECT_EQ(interpolated, 24);
}

// -i selects the interface by its exact name, so no task file is given; the .XYZ name gives the
// line form: a header led by "/" and a "LINE L102" line before that line's rows.
TEST_F(HostRun, ChosenInterfaceWritesTheXyzLineTable) {
  std::vector<std::string> args = Common("out.XYZ");
  args.insert(args.begin(), {"-i", "GPS and magnetometer"});
  HostResult r = RunHost(args);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string table = Read(root / "out.XYZ");
  EXPECT_EQ(table.rfind("/\tlat\tlinename\tlon\tmag\tdate time\nLINE L102\n", 0), 0u) << table.substr(0, 200);
  EXPECT_NE(r.out.find("RECORDS SAVED: 49\n"), std::string::npos);
}

// The bundled example: its decimal-degree columns must carry survey precision (a millimetre of
// arc-minute is about 2e-8 degrees; three decimals of a degree would be some 100 m).
TEST_F(HostRun, BundledExampleGivesDecimalDegreesToTheCentimetre) {
  // The example files come from the source tree; columns 1 and 4, latdeg and londeg, must have at
  // least seven decimals and equal their ddmm.mmmm neighbours converted, within 1e-7 degrees.
  const std::string example = std::string(SUITE_SOURCE_DIR) + "/examples/regexgrid/";
  HostResult r = RunHost({"-l", library.string(), "-o", (root / "survey.dat").string(),
                          example + "survey.task", example + "gps_L102.log", example + "mag_L102.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<std::string>> rows = Rows(Read(root / "survey.dat"));
  ASSERT_GT(rows.size(), 40u);
  ASSERT_EQ(rows[0], (std::vector<std::string>{"lat", "latdeg", "linename", "lon", "londeg", "mag", "date time"}));
  // Degrees and minutes (ddmm.mmmm, sign for the hemisphere) to decimal degrees.
  auto degrees = [](double v) {
    double a = std::fabs(v);
    // Example: 5419.0260 gives d = 54 and 19.026 / 60 = 0.3171, so 54.3171.
    double d = std::floor(a / 100.0);
    return (v < 0 ? -1.0 : 1.0) * (d + (a - 100.0 * d) / 60.0);
  };
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 7u);
    for (int c : {1, 4}) {
      const std::string& cell = rows[i][c];
      ASSERT_NE(cell.find('.'), std::string::npos) << cell;
      EXPECT_GE(cell.size() - cell.find('.') - 1, 7u) << cell;
      EXPECT_NEAR(std::stod(cell), degrees(std::stod(rows[i][c - 1])), 1e-7) << cell;
    }
  }
}

// Each failure exits with status 1 and prints its message alone; dup.txt is the task with a
// further description declaring mag again, and the output inside the missing folder "no" cannot be
// opened. None of the three runs leaves a.dat.
TEST_F(HostRun, EarlyFailuresReportTheirMessageAndFail) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  std::string gps = (root / "gps_L102.log").string();
  Write(root / "dup.txt", std::string(kNavTask) + "start\nvar mag none\nend\n");
  const Case cases[] = {
      {{"-l", library.string(), "-o", (root / "a.dat").string(), gps}, "Cannot locate task file"},
      {{"-l", library.string(), "-o", (root / "no" / "a.dat").string(), gps, (root / "nav-copy.txt").string()},
       "Cannot open output file. Please check path and name"},
      {{"-l", library.string(), "-o", (root / "a.dat").string(), gps, (root / "dup.txt").string()},
       "Duplicated vars: mag "},
  };
  for (const auto& c : cases) {
    HostResult r = RunHost(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, std::string(c.message) + "\n");
  }
  EXPECT_FALSE(fs::exists(root / "a.dat"));
}

// Command-line problems exit with 2, a failed run with 1; the interface name is matched with its
// case.
TEST_F(HostRun, UsageErrors) {
  EXPECT_EQ(RunHost({"--help"}).status, 0);
  EXPECT_NE(RunHost({"--help"}).out.find("Usage: regexgrid-host"), std::string::npos);
  EXPECT_EQ(RunHost({"-l", library.string(), "in.txt"}).status, 2);                // no -o
  EXPECT_EQ(RunHost({"-l", library.string(), "-o", "x.dat"}).status, 2);           // no input
  EXPECT_EQ(RunHost({"-l", (root / "none.so").string(), "-o", "x", "y"}).status, 2);  // no library
  std::vector<std::string> args = Common("x.dat");
  args.insert(args.begin(), {"-i", "gps and magnetometer"});
  EXPECT_EQ(RunHost(args).status, 2);  // no interface of that name
}

// Survey seconds and the Modified Julian Day of a UTC instant, from the C library's calendar.
struct Instant {
  // Calendar fields of a UTC instant; the fractional second stays out of the tm and is added in
  // Survey.
  int year, month, day, hour, minute;
  double second;
  // timegm reads the fields as UTC; tm_sec stays 0, so the result is the whole minute.
  long long Unix() const {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
  }
  double Survey() const {
    // Survey seconds count from 1980-02-29 00:00 UTC; example: 1980-03-01 00:00 is 86400.
    return static_cast<double>(Unix() - Instant{1980, 2, 29, 0, 0, 0}.Unix()) + second;
  }
  // Example: 1980-03-01 is 3712 days after 1970-01-01, so MJD 44299.
  long Mjd() const { return static_cast<long>(Unix() / 86400 + 40587); }  // 1970-01-01 is MJD 40587
  // The survey seconds of the day's midnight, which both day columns are expected to hold.
  double DayStart() const { return Instant{year, month, day, 0, 0, 0}.Survey(); }
  // A leading space, month/day/two-digit year, and milliseconds.
  std::string Text() const {  // as the table writes it
    return FormatText(" %02d/%02d/%02d %02d:%02d:%06.3f", month, day, year % 100, hour, minute, second);
  }
};

// Five instants from a day after the survey epoch to the end of 2099, with a leap day and
// fractional seconds.
const Instant kLoggerTimes[] = {{1980, 3, 1, 0, 0, 0.0},     {1999, 12, 31, 23, 59, 59.5},
                                {2014, 6, 15, 12, 30, 15.25}, {2024, 2, 29, 6, 0, 0.0},
                                {2099, 12, 31, 12, 0, 0.0}};

// A logger with separate date and time fields, and the day once more as MJD and as JD: the
// record times come from the fields, the two day columns from the day numbers.
TEST_F(HostRun, AggvarTimeFunctionsGiveRecordTimesAndDayColumns) {
  // stamp, a time-type aggregate of the six date fields, gives the record time instead of a
  // column; mjdday and jdday turn day numbers into values printed with one decimal. Lines end in
  // CR LF.
  Write(root / "logger.task",
        "#TASKFILE Logger\n"
        "format %.2lf\n"
        "end\n"
        "start\n"
        "filepattern ^logger_\n"
        "regexp\n"
        "(?<D>\\d+)\\.(?<MO>\\d+)\\.(?<Y>\\d+)\\s+(?<H>\\d+):(?<MI>\\d+):(?<S>[\\d.]+)\\s+\n"
        "MJD=(?<mjd>\\d+)\\s+JD=(?<jd>[\\d.]+)\\s+F=(?<mag>[\\d.]+)\n"
        "regexpend\n"
        "aggvar stamp time int_ComputeTime none D MO Y H MI S\n"
        "aggvar mjdday none int_ComputeMjdToDate %.1lf mjd\n"
        "aggvar jdday none int_ComputeJDToDate %.1lf jd\n"
        "var mag none\n"
        "end\n");
  std::string log;
  for (std::size_t i = 0; i < std::size(kLoggerTimes); ++i) {
    const Instant& t = kLoggerTimes[i];
    // JD is the MJD plus 2400000.5 plus the fraction of the day, so it carries the time of day,
    // yet jdday is expected to be the day's start. Example: 1980-03-01 00:00 gives MJD 44299, JD
    // 2444299.50000 and 86400.0 in both day columns.
    double jd = t.Mjd() + 2400000.5 + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
    log += FormatText("%02d.%02d.%04d %02d:%02d:%05.2f MJD=%ld JD=%.5f F=%.2f\r\n", t.day, t.month,
                      t.year, t.hour, t.minute, t.second, t.Mjd(), jd, 48000.0 + i);
  }
  Write(root / "logger_1.txt", log);
  HostResult r = RunHost({"-l", library.string(), "-o", (root / "times.dat").string(),
                          (root / "logger_1.txt").string(), (root / "logger.task").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<std::string>> rows = Rows(Read(root / "times.dat"));
  ASSERT_EQ(rows.size(), 1 + std::size(kLoggerTimes));
  // Columns in name order with date time last; stamp, a time variable, has none.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"jdday", "mag", "mjdday", "date time"}));
  for (std::size_t i = 0; i < std::size(kLoggerTimes); ++i) {
    const Instant& t = kLoggerTimes[i];
    const std::string day = FormatText("%.1f", t.DayStart());
    EXPECT_EQ(rows[i + 1], (std::vector<std::string>{day, FormatText("%.2f", 48000.0 + i), day, t.Text()}))
        << t.Text();
  }
}

// A logger that stamps its readings with the MJD and the seconds of the day.
TEST_F(HostRun, MjdAndSecondsOfDayGiveTheRecordTime) {
  // A time-type aggregate from the MJD and a time-type plain variable for the seconds of the day
  // together make the record time, and neither is a column. Example: the line "44299 0.000 0.5"
  // must give depth 0.5 at 03/01/80 00:00:00.000.
  Write(root / "mjd.task",
        "#TASKFILE MJD logger\n"
        "format %.1lf\n"
        "end\n"
        "start\n"
        "filepattern ^mjd_\n"
        "regexp\n"
        "(?<mjd>\\d+)\\s+(?<sod>[\\d.]+)\\s+(?<depth>[\\d.]+)\n"
        "regexpend\n"
        "aggvar day time int_ComputeMjdToDate none mjd\n"
        "var sod time\n"
        "var depth none\n"
        "end\n");
  std::string log;
  for (const Instant& t : kLoggerTimes)
    log += FormatText("%ld %.3f %d.5\n", t.Mjd(), t.hour * 3600 + t.minute * 60 + t.second, t.hour);
  Write(root / "mjd_1.txt", log);
  HostResult r = RunHost({"-l", library.string(), "-o", (root / "mjd.dat").string(),
                          (root / "mjd_1.txt").string(), (root / "mjd.task").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<std::string>> rows = Rows(Read(root / "mjd.dat"));
  ASSERT_EQ(rows.size(), 1 + std::size(kLoggerTimes));
  EXPECT_EQ(rows[0], (std::vector<std::string>{"depth", "date time"}));
  for (std::size_t i = 0; i < std::size(kLoggerTimes); ++i) {
    const Instant& t = kLoggerTimes[i];
    EXPECT_EQ(rows[i + 1], (std::vector<std::string>{FormatText("%d.5", t.hour), t.Text()}));
  }
}

// Without a task file among the inputs the run fails with the message alone. With -v the host
// first prints the plug-in name, its filter, the interfaces and the run's result, and all after
// "message:" is exactly the quiet output.
TEST_F(HostRun, PrintsTheSummaryAloneUnlessAskedForMore) {
  HostResult quiet = RunHost(Common("out.dat"));
  ASSERT_EQ(quiet.status, 1) << quiet.out;  // no task file among these inputs
  EXPECT_EQ(quiet.out, "Cannot locate task file\n");

  std::vector<std::string> args = Common("out.dat");
  args.push_back((root / "nav-copy.txt").string());
  quiet = RunHost(args);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.rfind("RECORDS SAVED: 49\n\nVariable", 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.out.find("plug-in:"), std::string::npos);
  // The library's own console lines stay on standard error.
  EXPECT_NE(quiet.err.find("File: gps_L102.log added variables"), std::string::npos) << quiet.err;

  args.insert(args.begin(), "-v");
  HostResult verbose = RunHost(args);
  ASSERT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out.rfind("plug-in: Universal REGEXP", 0), 0u) << verbose.out;
  EXPECT_NE(verbose.out.find("\nfilter: "), std::string::npos);
  EXPECT_NE(verbose.out.find("\ninterface 0: GPS and magnetometer |"), std::string::npos);
  EXPECT_NE(verbose.out.find("\nresult: 0\nmessage:\nRECORDS SAVED: 49\n"), std::string::npos) << verbose.out;
  EXPECT_EQ(verbose.out.substr(verbose.out.find("message:\n") + 9), quiet.out);
}

// The check sees through the symbolic link: both runs fail naming the real input's path, and the
// input's bytes stay as they were. An output that is the task file gets its own message.
TEST_F(HostRun, AnOutputThatIsAnInputLeavesTheInputAsItWas) {
  const std::string gps = Read(root / "gps_L102.log");
  fs::create_symlink(root / "gps_L102.log", root / "gps_link.dat");
  for (const fs::path& output : {root / "gps_L102.log", root / "gps_link.dat"}) {
    HostResult r = RunHost({"-l", library.string(), "-i", "GPS and magnetometer", "-o", output.string(),
                            (root / "gps_L102.log").string(), (root / "mag_L102.txt").string()});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.out, "Output file is one of the input files: " + (root / "gps_L102.log").string() + "\n");
    EXPECT_EQ(Read(root / "gps_L102.log"), gps);
  }
  const std::string task = Read(root / "nav-copy.txt");
  HostResult r = RunHost({"-l", library.string(), "-o", (root / "nav-copy.txt").string(),
                          (root / "gps_L102.log").string(), (root / "nav-copy.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Output file is the task file: " + (root / "nav-copy.txt").string() + "\n");
  EXPECT_EQ(Read(root / "nav-copy.txt"), task);
}

// The folder exists, so the host lets the run start; the run reads the other inputs, writes the
// table, lists each input that gave nothing with its count after the record count, and still exits
// with 1.
TEST_F(HostRun, InputsThatGiveNothingAreNamedAndFailTheRun) {
  fs::create_directories(root / "mag_L103");
  Write(root / "gsp_L104.log", "$GPRMC misspelt name\n");
  std::vector<std::string> args = Common("out.dat");
  args.insert(args.begin(), {"-i", "GPS and magnetometer"});
  args.push_back((root / "mag_L103").string());      // a folder
  args.push_back((root / "gsp_L104.log").string());  // misspelt: no description matches it
  HostResult r = RunHost(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("RECORDS SAVED: 49\n"
                        "Error Cannot read file mag_L103 count 1\n"
                        "Error No file description matches file gsp_L104.log count 1\n\n",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.err.find("regexgrid-host: input file"), std::string::npos) << r.err;
  EXPECT_GT(Rows(Read(root / "out.dat")).size(), 40u);
}

// A missing input stops the host before the library is called: nothing on standard output, the
// message last on standard error, no file read and no output file made.
TEST_F(HostRun, AMissingInputEndsTheHostBeforeTheRun) {
  const fs::path missing = root / "mag_L105.txt";
  // Also when the output has the missing input's name: the run would create it, and then read
  // the empty file it had just made as that input.
  for (const fs::path& output : {root / "out.dat", missing}) {
    std::vector<std::string> args = Common(output.filename().string());
    args.insert(args.begin(), {"-i", "GPS and magnetometer"});
    args.push_back(missing.string());
    HostResult r = RunHost(args);
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.out, "") << output;
    const std::string said = "regexgrid-host: input file " + missing.string() + " does not exist: nothing converted\n";
    ASSERT_GE(r.err.size(), said.size());
    EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said) << output;
    EXPECT_EQ(r.err.find("File: "), std::string::npos) << r.err;  // no file was read
    EXPECT_FALSE(fs::exists(output)) << output;
  }
}

// The binary log is written with its embedded zero bytes through the explicit length; the second
// log uses slashes in its dates, so the dash-separated pattern matches none of its lines. Both
// give no record, status 1 and the message that the main variable was not found.
TEST_F(HostRun, ARunThatSavesNoRecordFails) {
  // A binary log, and a log whose lines no pattern matches: the summary says why, as ever.
  const char binary[] = "\x00\x01\x02\xff\xfe binary\n\x00\x00";
  Write(root / "mag_L106.txt", std::string(binary, sizeof binary - 1));
  Write(root / "mag_L107.txt", "2014/12/31 03:07:19 48123.45\n2014/12/31 03:07:20 48123.55\n");
  for (const char* log : {"mag_L106.txt", "mag_L107.txt"}) {
    HostResult r = RunHost({"-l", library.string(), "-i", "GPS and magnetometer", "-o",
                            (root / "out.dat").string(), (root / "gps_L102.log").string(),
                            (root / log).string()});
    EXPECT_EQ(r.status, 1) << log;
    EXPECT_EQ(r.out.rfind("RECORDS SAVED: 0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Main variable \"mag\" not found!\n"), std::string::npos) << r.out;
  }
}

// Each case opens a block inside the header and ends the file there; an older out.dat is written
// first to show that no table is left after the run, not even the older one.
TEST_F(HostRun, ATaskFileEndingInsideABlockNamesItAndLeavesNoTable) {
  struct Case {
    const char* block;  // appended to the header of the navigation task
    const char* reason;
  };
  const Case cases[] = {
      {"formulas\nchannel twice = mag * 2\n",
       "Task file ends inside the \"formulas\" block: no \"endformulas\" line count 1\n"},
      {"mapfilters\nRemoveDataVars lat\n",
       "Task file ends inside the \"mapfilters\" block: no \"endmapfilters\" line count 1\n"},
      {"startppstable\nppsvar pulse\ntimevar gps\nend\nstart\nvar pulse none\nend\n",
       "Task file ends inside the PPS table: no \"endppstable\" line count 1\n"},
  };
  // The header without its closing "end" line, so that the appended block is still inside the
  // header when the file ends.
  const std::string header = std::string(kNavTask).substr(0, std::string(kNavTask).find("end\n"));
  for (const Case& c : cases) {
    Write(root / "open.task", header + c.block);
    Write(root / "out.dat", "an older table\n");
    std::vector<std::string> args = Common("out.dat");
    args.push_back((root / "open.task").string());
    HostResult r = RunHost(args);
    EXPECT_EQ(r.status, 1) << c.block;
    EXPECT_EQ(r.out.rfind("RECORDS SAVED: 0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(std::string("\n") + c.reason), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(root / "out.dat")) << c.block;
  }
}

TEST_F(HostRun, ABrokenPatternIsReportedWithTheRegexLibrarysReason) {
  std::string task = kNavTask;
  // Drops the closing parenthesis of the mag group, so the second description's pattern ends with
  // a group open.
  task.replace(task.find("(?<mag>[\\d.]+)"), std::strlen("(?<mag>[\\d.]+)"), "(?<mag>[\\d.]+");
  Write(root / "broken.task", task);
  std::vector<std::string> args = Common("out.dat");
  args.push_back((root / "broken.task").string());
  HostResult r = RunHost(args);
  EXPECT_EQ(r.status, 1);
  // The library stops at the end of the pattern, where the parenthesis is missing.
  const std::size_t start = task.find("(?<year>\\d{4})");
  const std::string pattern = task.substr(start, task.find('\n', start) - start);
  // The reported offset equals the pattern's length: the regex library reports the missing
  // parenthesis at the end of the line.
  EXPECT_NE(r.out.find("\nError parsing data regexp: " + pattern + " (missing closing parenthesis at offset " +
                       std::to_string(pattern.size()) + ") in description 2 count 1\n"),
            std::string::npos)
      << r.out;
}

TEST_F(HostRun, AWriteErrorFailsTheRunAndFormulaFailuresDoNot) {
  std::vector<std::string> args = Common("out.dat");
  args.push_back((root / "nav-copy.txt").string());
  // Index 3 is the output path after "-l", the library and "-o"; writing to /dev/full fails for
  // want of space, and the run ends with status 1 and a counted write error.
  args[3] = "/dev/full";
  HostResult r = RunHost(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nCannot write output file count 1\n"), std::string::npos) << r.out;

  std::string task = kNavTask;
  // Inserts a formula before the header's "end" line; "{} + 1" fails on each of the 49 rows, the
  // summary counts them, and the run still succeeds.
  task.replace(task.find("end\n"), 0, "formula channel bad = {} + 1\n");
  Write(root / "formula.task", task);
  args = Common("out.dat");
  args.push_back((root / "formula.task").string());
  r = RunHost(args);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nCannot evaluate variable \"bad\" count 49\n"), std::string::npos) << r.out;
}

// Formulas that would hang the host or exhaust its memory without the formula limits: each ends
// with its counted failure, and the table is written.
TEST_F(HostRun, HostileFormulasEndWithTheirCountedMessageAndTheTable) {
  // In Lua: a finalizer that never returns, a message handler that never returns, a lazy pattern
  // that backtracks over 30000 characters and finds no "b", a string.rep of 2^30 copies with
  // separators (over 3 GB), a gsub growing 100000 characters to 10^9, and unbounded recursion.
  const char* const formulas[] = {
      "setmetatable({}, {__gc = function() while true do end end}) and 1",
      "xpcall(error, function() while true do end end)",
      "string.rep('a', 30000):find('.-.-.-.-.-.-.-b')",
      "#string.rep('x', 2^30, 'yy')",
      "#string.gsub(string.rep('x', 100000), 'x', string.rep('y', 10000))",
      "(function() local function f(n) return 1 + f(n + 1) end return f(1) end)()",
  };
  // Three readings keep the test short: a formula that runs into the limits costs some
  // milliseconds per row.
  Write(root / "mag_L102.txt", "2014-12-31 03:07:20.5 48000.1\n2014-12-31 03:07:21.5 48000.2\n"
                               "2014-12-31 03:07:22.5 48000.3\n");
  for (const char* formula : formulas) {
    std::string task = kNavTask;
    // The formula goes before "mainvar", inside the header.
    task.replace(task.find("mainvar"), 0, std::string("formula channel bad = ") + formula + "\n");
    Write(root / "hostile.task", task);
    std::vector<std::string> args = Common("hostile.dat");
    args.push_back((root / "hostile.task").string());
    HostResult r = RunHost(args);
    EXPECT_EQ(r.status, 0) << formula;
    // Each formula fails once per reading: three records, three failures, and a header plus three
    // rows in the table.
    EXPECT_EQ(r.out.rfind("RECORDS SAVED: 3\nCannot evaluate variable \"bad\" count 3\n", 0), 0u)
        << formula << "\n" << r.out;
    EXPECT_EQ(Rows(Read(root / "hostile.dat")).size(), 4u) << formula;
  }
}

// Readings sharing a time stay separate rows: each keeps its own mag and a twice of exactly double
// it. No GPS log is given here.
TEST_F(HostRun, RowsSharingATimeEachKeepTheirOwnFormulaResult) {
  // 150 readings, two at every time stamp.
  std::string mag;
  // i / 2 is integer division, so readings 2j and 2j+1 get the same stamp.
  for (int i = 0; i < 150; ++i) mag += FormatText("2014-12-31 03:07:%06.3f %.2f\n", 19.0 + (i / 2), 48000.0 + i);
  Write(root / "mag_L102.txt", mag);
  std::string task = kNavTask;
  task.replace(task.find("mainvar"), 0, "formula channel twice = mag * 2\n");
  Write(root / "twice.task", task);
  HostResult r = RunHost({"-l", library.string(), "-o", (root / "twice.dat").string(),
                          (root / "mag_L102.txt").string(), (root / "twice.task").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("RECORDS SAVED: 150\n", 0), 0u) << r.out;
  std::vector<std::vector<std::string>> rows = Rows(Read(root / "twice.dat"));
  ASSERT_EQ(rows.size(), 151u);
  ASSERT_EQ(rows[0], (std::vector<std::string>{"mag", "twice", "date time"}));
  for (int i = 0; i < 150; ++i) {
    EXPECT_NEAR(std::stod(rows[i + 1][0]), 48000.0 + i, 1e-9) << i;
    EXPECT_NEAR(std::stod(rows[i + 1][1]), 2 * (48000.0 + i), 1e-9) << i;
  }
}

}  // namespace

namespace {

// The numbers of every line a command writes on standard output.
std::vector<std::vector<double>> NumbersOf(const std::string& command) {
  // Runs the command through the shell with standard error discarded; each output line becomes the
  // numbers of its whitespace-separated words, strtod giving 0 for a word that is not a number. A
  // line longer than 511 characters comes back in pieces, and if popen fails the list is empty.
  std::vector<std::vector<double>> lines;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::vector<double> numbers;
    std::stringstream s(buffer);
    std::string word;
    while (s >> word) numbers.push_back(std::strtod(word.c_str(), nullptr));
    lines.push_back(numbers);
  }
  pclose(pipe);
  return lines;
}

// Feeds lines to one of PROJ's programs through a file and reads what it prints.
std::vector<std::vector<double>> ProjTool(const fs::path& scratch, const std::string& program,
                                          const std::string& text) {
  // The text reaches the program on standard input, redirected from the scratch file.
  Write(scratch, text);
  return NumbersOf(program + " < " + Quote(scratch.string()));
}

// A magnetometer towed on a lengthening cable behind a vessel that runs a straight line north-east:
// the layback positions come out on the track, cable metres behind the vessel, a sensor 2 m
// further aft, and their UTM coordinates as PROJ's cs2cs gives them.
TEST_F(HostRun, TowedMagnetometerGetsLaybackAndProjectedColumns) {
  // geod is given a start, an azimuth of 45 degrees and a distance for each record. The vessel
  // runs 2.5 m a record, the cable grows from 30 m by 0.1 m a record, and the behind and aft lines
  // take the vessel's distance less the cable, and less 2 m more.
  const int n = 40;
  const double step = 2.5, azimuth = 45.0, lat0 = 54.3171, lon0 = 10.1392;
  auto cable = [](int i) { return 30.0 + 0.1 * i; };
  std::string along, behind, aft;
  for (int i = 0; i < n; ++i) {
    along += FormatText("%.10f %.10f %.1f %.4f\n", lat0, lon0, azimuth, step * i);
    behind += FormatText("%.10f %.10f %.1f %.4f\n", lat0, lon0, azimuth, step * i - cable(i));
    aft += FormatText("%.10f %.10f %.1f %.4f\n", lat0, lon0, azimuth, step * i - cable(i) - 2.0);
  }
  const std::string geod = "geod +ellps=WGS84 -f %.12f";
  auto vessel = ProjTool(root / "along.txt", geod, along);
  auto body = ProjTool(root / "behind.txt", geod, behind);
  auto sensor = ProjTool(root / "aft.txt", geod, aft);
  ASSERT_EQ(vessel.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(body.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(sensor.size(), static_cast<std::size_t>(n));

  std::string gps, mag;
  for (int i = 0; i < n; ++i) {
    double lat = vessel[i][0], lon = vessel[i][1];
    // Example: latitude 54.3171 gives "54" and 0.3171 × 60 = 19.026 minutes, written
    // "5419.02600000"; the time field counts seconds from 10.
    std::string sentence = FormatText("GPRMC,0307%02d.00,A,%02d%011.8f,N,%03d%011.8f,E,4.9,45.0,311214,,,A", 10 + i,
                                      static_cast<int>(lat), (lat - std::floor(lat)) * 60.0, static_cast<int>(lon),
                                      (lon - std::floor(lon)) * 60.0);
    unsigned sum = 0;
    // The NMEA checksum: the XOR of each character between "$" and "*", written as two upper-case
    // hex digits.
    for (unsigned char c : sentence) sum ^= c;
    gps += FormatText("$%s*%02X\r\n", sentence.c_str(), sum);
    mag += FormatText("2014-12-31 03:07:%02d.000 %.2f %.1f\n", 10 + i, 48123.45 + 0.1 * i, cable(i));
  }
  Write(root / "gps_L7.log", gps);
  Write(root / "mag_L7.txt", mag);
  // The formulas convert lat and lon to decimal degrees; int_ComputeLayBack takes londeg, latdeg
  // and cable and writes the layback position and, with sensor_aft 0,-2, the sensor's;
  // int_ProjectCoords turns the layback position into UTM zone 32 east and north.
  Write(root / "tow.task",
        "#TASKFILE Towed magnetometer\n"
        "format %.10lf\n"
        "mainvar mag\n"
        "formulas\n"
        "  function degrees(v) local a = math.abs(v) return (v < 0 and -1 or 1) * (math.floor(a / 100) + (a % 100) / 60) end\n"
        "  channel latdeg = degrees(lat)\n"
        "  channel londeg = degrees(lon)\n"
        "endformulas\n"
        "end\n"
        "start\n"
        "filepattern ^gps_\n"
        "regexp\n"
        "(?<stringforchecksum>\\$GPRMC,(?<hh>\\d\\d)(?<mm>\\d\\d)(?<sec>\\d\\d(?:\\.\\d+)?),A,\n"
        "(?<lat>\\d+\\.\\d+),(?<ns>[NS]),(?<lon>\\d+\\.\\d+),(?<ew>[EW]),[^,]*,[^,]*,\n"
        "(?<day>\\d\\d)(?<month>\\d\\d)(?<year>\\d\\d)[^*]*)\\*(?<checksum>[0-9A-F]{2})\n"
        "regexpend\n"
        "var lat none\n"
        "var lon none\n"
        "end\n"
        "start\n"
        "filepattern ^mag_\n"
        "regexp\n"
        "(?<year>\\d{4})-(?<month>\\d\\d)-(?<day>\\d\\d)\\s+(?<hh>\\d\\d):(?<mm>\\d\\d):(?<sec>[\\d.]+)\\s+"
        "(?<mag>[\\d.]+)\\s+(?<cable>[\\d.]+)\n"
        "regexpend\n"
        "var mag none 0 1 0 0 %.2lf\n"
        "var cable none 0 1 0 0 %.1lf\n"
        "end\n"
        "startcallbacks\n"
        "int_ComputeLayBack\n"
        "  sensor_aft 0,-2\n"
        "  invar londeg\n"
        "  invar latdeg\n"
        "  invar cable\n"
        "  outvar laylon\n"
        "  outvar laylat\n"
        "  outvar aftlon\n"
        "  outvar aftlat\n"
        "endfunction\n"
        "int_ProjectCoords\n"
        "  proj_from \"+proj=longlat +datum=WGS84\"\n"
        "  proj_to \"+proj=utm +zone=32 +datum=WGS84\"\n"
        "  invar laylon\n"
        "  invar laylat\n"
        "  outvar east %.4lf\n"
        "  outvar north %.4lf\n"
        "endfunction\n"
        "endcallbacks\n");
  HostResult r = RunHost({"-l", library.string(), "-o", (root / "tow.dat").string(), (root / "gps_L7.log").string(),
                          (root / "mag_L7.txt").string(), (root / "tow.task").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("RECORDS SAVED: 40\n"), std::string::npos) << r.out;

  std::vector<std::vector<std::string>> rows = Rows(Read(root / "tow.dat"));
  ASSERT_EQ(rows.size(), 1u + n);
  // Columns in name order, date time last.
  ASSERT_EQ(rows[0], (std::vector<std::string>{"aftlat", "aftlon", "cable", "east", "lat", "latdeg", "laylat",
                                               "laylon", "lon", "londeg", "mag", "north", "date time"}));
  // Metres between a table position and an expected one (a plane is exact enough at a millimetre).
  auto apart = [](double lat, double lon, const std::vector<double>& expected) {
    // Example: 1e-8 degrees of latitude is about 1.1 mm on this scale.
    const double metresPerDegree = 111320.0;
    return std::hypot((lat - expected[0]) * metresPerDegree,
                      (lon - expected[1]) * metresPerDegree * std::cos(lat * M_PI / 180.0));
  };
  std::string layback;
  for (int i = 0; i < n; ++i) {
    const std::vector<std::string>& row = rows[i + 1];
    ASSERT_EQ(row.size(), 13u);
    EXPECT_LT(apart(std::stod(row[6]), std::stod(row[7]), body[i]), 1e-3) << "record " << i;
    EXPECT_LT(apart(std::stod(row[0]), std::stod(row[1]), sensor[i]), 1e-3) << "record " << i;
    // cs2cs with a longlat source takes longitude first, so laylon goes before laylat.
    layback += row[7] + " " + row[6] + "\n";
  }
  auto utm = ProjTool(root / "layback.txt", "cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=32 +datum=WGS84",
                      layback);
  ASSERT_EQ(utm.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Column 3 is east and column 11 north; both must match cs2cs within a millimetre.
    EXPECT_NEAR(std::stod(rows[i + 1][3]), utm[i][0], 1e-3) << "record " << i;
    EXPECT_NEAR(std::stod(rows[i + 1][11]), utm[i][1], 1e-3) << "record " << i;
  }
}

}  // namespace

namespace {

// A magnetometer logger whose clock starts 2.5 s ahead and gains 4 ms a second, recording a GPS
// receiver's pulse each second and, 0.3 s later, the time of that pulse. Aligned to the pulses,
// the readings come out at the times they were taken. The time line of one pulse and one pulse
// are lost.
TEST_F(HostRun, PulsesReAlignADriftingLoggerClock) {
  // One log interleaves readings, pulses and time lines, each matching one alternative of the
  // pattern. AlignPPS re-times the rows from the pulse and gpstime pairs, then RemoveDataVars
  // drops both, so the table holds mag alone; a "#" line inside mapfilters and commas between the
  // names are accepted.
  Write(root / "drift.task",
        "#TASKFILE Drifting logger\n"
        "format %.2lf\n"
        "mainvar mag\n"
        "mapfilter AlignPPS gpstime pps pps_first_time_after 1\n"
        "mapfilters\n"
        "# the pulses and their times have done their work\n"
        "RemoveDataVars, pps, gpstime\n"
        "endmapfilters\n"
        "end\n"
        "start\n"
        "filepattern ^drift_\n"
        "regexp\n"
        "(?<year>\\d{4})-(?<month>\\d\\d)-(?<day>\\d\\d)\\s+(?<hh>\\d\\d):(?<mm>\\d\\d):(?<sec>[\\d.]+)\\s+"
        "(?:MAG\\s+(?<mag>[\\d.]+)|PPS\\s+(?<pps>\\d+)|GPS\\s+(?<GD>\\d+)\\.(?<GMO>\\d+)\\.(?<GY>\\d+)\\s+"
        "(?<GH>\\d+):(?<GMI>\\d+):(?<GS>[\\d.]+))\n"
        "regexpend\n"
        "var mag none\n"
        "var pps none 1\n"
        "aggvar gpstime none int_ComputeTime %.3lf GD GMO GY GH GMI GS\n"
        "end\n");
  // Example: firstPulse is 11230 s; the logger reads 03:07:12.500 at the first pulse and
  // 03:07:32.580 at the last, 20 s later, having gained 80 ms.
  const double firstPulse = 3 * 3600 + 7 * 60 + 10;  // 03:07:10, seconds of the day
  auto logger = [&](double t) { return t + 2.5 + 0.004 * (t - firstPulse); };
  // t - whole / 60 * 60 leaves the seconds within the minute with their fraction; example: 11230.3
  // gives "03:07:10.300".
  auto clock = [](double t) {
    int whole = static_cast<int>(t);
    return FormatText("%02d:%02d:%06.3f", whole / 3600, whole / 60 % 60, t - whole / 60 * 60);
  };
  struct Line {
    double at;
    std::string text;
  };
  std::vector<Line> lines;
  const int readings = 89;  // every 0.25 s from 03:07:09 to 03:07:31
  for (int k = 0; k < readings; ++k) {
    // The first reading is a second before the first pulse, so the mapping must also reach before
    // the first pulse.
    double t = firstPulse - 1 + 0.25 * k;
    lines.push_back({logger(t), FormatText("MAG %.2f", 48000.0 + k)});
  }
  for (int j = 0; j <= 20; ++j) {
    double t = firstPulse + j;
    if (j != 12) lines.push_back({logger(t), "PPS 1"});
    if (j != 7) lines.push_back({logger(t) + 0.3, "GPS 31.12.2014 " + clock(t)});
  }
  // stable_sort keeps lines with equal logger times in the order they were made.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.at < b.at; });
  std::string log;
  for (const Line& line : lines) log += "2014-12-31 " + clock(line.at) + " " + line.text + "\n";
  Write(root / "drift_1.txt", log);

  HostResult r = RunHost({"-l", library.string(), "-o", (root / "drift.dat").string(),
                          (root / "drift_1.txt").string(), (root / "drift.task").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind(FormatText("RECORDS SAVED: %d\n", readings), 0), 0u) << r.out;
  EXPECT_NE(r.out.find("AlignPPS: 1 pulses without a time of their own left out\n"), std::string::npos)
      << r.out;
  std::vector<std::vector<std::string>> rows = Rows(Read(root / "drift.dat"));
  ASSERT_EQ(rows.size(), 1u + readings);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"mag", "date time"}));
  for (int k = 0; k < readings; ++k) {
    const std::vector<std::string>& row = rows[k + 1];
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0], FormatText("%.2f", 48000.0 + k));
    // Each reading must land exactly on its true time in millisecond text despite the 2.5 s offset
    // and the drift.
    EXPECT_EQ(row[1], " 12/31/14 " + clock(firstPulse - 1 + 0.25 * k)) << k;
  }
}

}  // namespace
