// Real receiver logs through an RMC description, checked against the test's own reading of the
// sentences.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CParsedFile.h"
#include "ShellTestSupport.h"

namespace {

// The pattern accepts only sentences with status A, spans three joined lines, and its negate rules
// make lat negative for S and lon negative for W.
const char* const kRmcBlock =
    "# recommended minimum sentence with a fix\n"
    "regexp\n"
    "(?<stringforchecksum>\\$(?:GP|GN)RMC,(?<hh>\\d\\d)(?<mm>\\d\\d)(?<sec>\\d\\d(?:\\.\\d+)?),A,\n"
    "  (?<lat>\\d+\\.\\d+),(?<ns>[NS]),(?<lon>\\d+\\.\\d+),(?<ew>[EW]),[^,]*,[^,]*,\n"
    "  (?<day>\\d\\d)(?<month>\\d\\d)(?<year>\\d\\d)[^*]*)\\*(?<checksum>[0-9A-F]{2})\n"
    "regexpend\n"
    "var lat none 0 1 0 0 %.6lf\n"
    "var lon none\n"
    "negate ns lat S\n"
    "negate ew lon W\n"
    "end\n";

struct Fix {
  double time;
  double lat;
  double lon;
};

std::vector<std::string> SplitFields(const std::string& s) {
  std::vector<std::string> fields;
  std::stringstream in(s);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  // getline drops the empty field after a trailing comma, so it is added: "a,b," gives "a", "b",
  // "".
  if (!s.empty() && s.back() == ',') fields.push_back("");
  return fields;
}

// The RMC sentences with a fix and a correct checksum, read without regular expressions.
std::vector<Fix> ExpectedFixes(const std::string& path) {
  std::vector<Fix> fixes;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 10 || line[0] != '$') continue;
    std::size_t star = line.find('*');
    if (star == std::string::npos || star + 3 > line.size()) continue;
    unsigned sum = 0;
    // The NMEA checksum is the XOR of every byte between '$' and '*', compared with the two hex
    // digits after '*'.
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    if (sum != std::stoul(line.substr(star + 1, 2), nullptr, 16)) continue;
    std::vector<std::string> f = SplitFields(line.substr(0, star));
    // f[0] must be five letters ending in RMC after the '$', f[2] the fix status A, and f[9] the
    // date as ddmmyy.
    if (f.size() < 10 || f[0].size() != 6 || f[0].substr(3) != "RMC" || f[2] != "A") continue;
    if (f[1].size() < 6 || f[9].size() != 6) continue;
    int hh = std::stoi(f[1].substr(0, 2));
    int mm = std::stoi(f[1].substr(2, 2));
    double ss = std::stod(f[1].substr(4));
    int day = std::stoi(f[9].substr(0, 2));
    int month = std::stoi(f[9].substr(2, 2));
    // A two-digit year is taken as 2000 plus that number.
    int year = 2000 + std::stoi(f[9].substr(4, 2));
    // The field is kept as written; the description reads the same raw number and applies only the
    // sign.
    double lat = std::stod(f[3]) * (f[4] == "S" ? -1 : 1);
    double lon = std::stod(f[5]) * (f[6] == "W" ? -1 : 1);
    fixes.push_back({SurveySeconds(year, month, day, hh, mm, ss), lat, lon});
  }
  return fixes;
}

class NmeaLog : public testing::TestWithParam<const char*> {};

TEST_P(NmeaLog, EveryRmcFixGivesOneRecordPerVariable) {
  std::string path = SourcePath(std::string("plugins/regexgrid/shell/tests/data/") + GetParam());
  std::vector<Fix> expected = ExpectedFixes(path);
  // More than 20 fixes are needed so that the comparison covers a real run of the log.
  ASSERT_GT(expected.size(), 20u);
  auto d = ReadDescription(kRmcBlock);
  ASSERT_EQ(d->dataPatterns.size(), 1u);
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, path, store), 0);
  auto lat = store.Named("lat");
  auto lon = store.Named("lon");
  ASSERT_EQ(lat.size(), expected.size());
  ASSERT_EQ(lon.size(), expected.size());
  // Each fix gives exactly one lat and one lon record, and nothing else is stored.
  EXPECT_EQ(store.records.size(), 2 * expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(lat[i].time, expected[i].time, 1e-6) << i;
    EXPECT_DOUBLE_EQ(lat[i].value.number, expected[i].lat) << i;
    EXPECT_DOUBLE_EQ(lon[i].value.number, expected[i].lon) << i;
    EXPECT_DOUBLE_EQ(lon[i].time, lat[i].time);
  }
}

INSTANTIATE_TEST_SUITE_P(Receivers, NmeaLog,
                         testing::Values("bu353s4.log", "telit-he910.log",
                                         "ublox-neo-m9n-nmea.log"));

TEST(NmeaChecksum, AChangedByteRejectsOnlyItsLine) {
  std::string path = SourcePath("plugins/regexgrid/shell/tests/data/bu353s4.log");
  std::string text = ReadWholeFile(path);
  // Change one digit of the latitude of the third RMC sentence.
  std::size_t at = 0;
  // Starting each search one past the last hit finds the next "$GPRMC"; after three rounds it
  // points at the third one.
  for (int i = 0; i < 3; ++i) at = text.find("$GPRMC", at + 1);
  ASSERT_NE(at, std::string::npos);
  // Adding 4 skips ",A," and the first digit, so the second digit of the latitude changes; a 9
  // becomes 8, so the field stays a number and only the checksum fails.
  std::size_t digit = text.find(",A,", at) + 4;
  text[digit] = text[digit] == '9' ? '8' : text[digit] + 1;
  std::string changed = WriteTempFile("bu353s4-changed.log", text);

  std::vector<Fix> original = ExpectedFixes(path);
  auto d = ReadDescription(kRmcBlock);
  RecordingStore store;
  ASSERT_EQ(ParseInto(*d, changed, store), 0);
  auto lat = store.Named("lat");
  ASSERT_EQ(lat.size(), original.size() - 1);
  EXPECT_DOUBLE_EQ(lat[1].time, original[1].time);
  // With the third fix gone, record 2 holds the fourth fix.
  EXPECT_DOUBLE_EQ(lat[2].time, original[3].time);  // the third fix is gone

  // With the checksum test switched off the damaged line is read too.
  d->noChecksum = 1;
  RecordingStore all;
  ASSERT_EQ(ParseInto(*d, changed, all), 0);
  EXPECT_EQ(all.Named("lat").size(), original.size());
}

}  // namespace
