#include "SurveyTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The test's own calendar: Julian day numbers of Gregorian dates (Fliegel and Van Flandern).
long JulianDayNumber(long y, long m, long d) {
  long a = (m - 14) / 12;
  return (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 - (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::string Two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

TEST(SurveyTime, EveryDayFrom1980To2100RoundTrips) {
  const long base = JulianDayNumber(1980, 2, 29);
  int y = 1980, m = 2, d = 29;
  int checked = 0;
  while (!(y == 2100 && m == 3 && d == 1)) {
    const long day = JulianDayNumber(y, m, d) - base;
    const double midnight = static_cast<double>(day) * 86400.0;
    const std::string date = Two(m) + "/" + Two(d) + "/" + std::to_string(y);
    ASSERT_EQ(midnight + 45015.5, TextToSeconds(date, "12:30:15.5")) << date;
    ASSERT_EQ(midnight, DateToSeconds(m, y, d)) << date;
    std::string outDate, outTime;
    SecondsToText(&outDate, &outTime, midnight + 45015.5);
    ASSERT_EQ(Two(m) + "/" + Two(d) + "/" + Two(y >= 2000 ? y - 2000 : y - 1900), outDate) << date;
    ASSERT_EQ("12:30:15.500", outTime) << date;
    ++checked;
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  EXPECT_EQ(JulianDayNumber(2100, 2, 28) - base + 1, checked);
}

struct TextCase {
  const char* date;
  const char* time;
  double expected;
};

TEST(SurveyTime, TextToSecondsCases) {
  const TextCase cases[] = {
      {"03/01/1980", "00:00:00", 86400.0},
      {"02/29/1980", "10:00:00", 36000.0},
      {"02/29/80", "00:00:00", 3155760000.0},  // short year 80 is 2080
      {"1995-06-15", "15:00:00", 482598000.0},
      {"15/06/1995", "15:00:00", 482598000.0},
      {"06/15/95", "15:00:00", 482598000.0},
      {"05/06/1995", "00:00:00", 479088000.0},  // month first: 6 May
      {"01/01/00", "00:00:00", 626054400.0},
      {"02/29/2024", "12:30:15.5", 1388579415.5},
      {"01/01/2050", "06:30:15", 2204001015.0},  // past 2^31 s
      {"31/02/2001", "00:00:00", 662947200.0},   // accepted as 3 March 2001
      {"03/03/01", "00:00:00", 662947200.0},
      {"03/01/1980", "24:00:00", 2 * 86400.0},  // hour 24 is the next day
      {"03/01/1980", "25:00:00", 0.0},
      {"13/13/1980", "00:00:00", 0.0},
      {"03/01/1980", "00:60:00", 0.0},
      {"03/00/1980", "00:00:00", 0.0},
      {"03/01/1980", "10:20:30,25", 86400.0 + 37230.25},
      {"03/01/1980", "12.5", 86400.0 + 12 * 3600 + 5 * 60},
      {"02/28/1980", "00:00:00", 4294967296.0 - 86400.0},  // before the base: wraps
      {"", "", 0.0},
      {"03/01/99999999999999999999", "00:00:00", 0.0},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.expected, TextToSeconds(c.date, c.time)) << c.date << " " << c.time;
  }
}

struct SecondsCase {
  double t;
  const char* date;
  const char* time;
};

TEST(SurveyTime, SecondsToTextCases) {
  const SecondsCase cases[] = {
      {36000.0, "02/29/80", "10:00:00.000"},
      {86400.0, "03/01/80", "00:00:00.000"},
      {86400.0 + 59.9996, "03/01/80", "00:01:00.000"},  // millisecond carry
      {86400.0 + 59.9994, "03/01/80", "00:00:59.999"},
      {1388579415.5, "02/29/24", "12:30:15.500"},
      {2147483648.0, "03/18/48", "03:14:08.000"},             // 2^31 s
      {4294967295.0, "04/05/116", "06:28:15.000"},
      {4294967296.0 + 3 * 86400 + 3723.5, "04/08/116", "07:30:19.500"},  // past 2^32 s
      {3786825600.0 + 86400.0, "02/29/100", "00:00:00.000"},  // the base's leap day of 2100
      {3786825600.0 + 2 * 86400.0, "03/01/100", "00:00:00.000"},
      {0.0, "", ""},
      {-5.0, "", ""},
  };
  for (const SecondsCase& c : cases) {
    std::string date = "x", time = "x";
    EXPECT_EQ(0, SecondsToText(&date, &time, c.t));
    EXPECT_EQ(c.date, date) << c.t;
    EXPECT_EQ(c.time, time) << c.t;
  }
  std::string date;
  SecondsToText(&date, nullptr, 86400.0);
  EXPECT_EQ("03/01/80", date);
}

TEST(SurveyTime, DateToSecondsIsSignedAndChecksRanges) {
  EXPECT_EQ(-86400.0, DateToSeconds(2, 1980, 28));
  EXPECT_EQ(-5097600.0, DateToSeconds(1, 1980, 1));
  EXPECT_EQ(626054400.0, DateToSeconds(1, 0, 1));  // short year
  EXPECT_EQ(0.0, DateToSeconds(13, 2000, 1));
  EXPECT_EQ(0.0, DateToSeconds(1, 2000, 32));
  EXPECT_EQ(0.0, DateToSeconds(0, 2000, 1));
}

TEST(SurveyTime, ExtractNumbersSplitsDigitRuns) {
  double v[3];
  ExtractNumbers("12.5", v);
  EXPECT_EQ(12.0, v[0]);
  EXPECT_EQ(5.0, v[1]);
  EXPECT_EQ(0.0, v[2]);
  ExtractNumbers("a1b-2c3,75", v);
  EXPECT_EQ(1.0, v[0]);
  EXPECT_EQ(2.0, v[1]);
  EXPECT_EQ(3.75, v[2]);
}

}  // namespace
