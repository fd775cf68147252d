#include "SurveyTime.h"

#include <cmath>
#include <cstdint>

#include "NumberText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Floor division for a positive divisor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

std::int64_t ExpandShortYear(std::int64_t year) {
  if (year >= 0 && year <= 80) return year + 2000;
  if (year >= 81 && year <= 999) return year + 1900;
  return year;
}

// Days from the base day 1980-02-29, counting years from March.
std::int64_t DayNumber(std::int64_t month, std::int64_t year, std::int64_t day) {
  std::int64_t m = month - 3;
  std::int64_t y = year - 1980;
  if (m < 0) {
    m += 12;
    y -= 1;
  }
  return day + (306 * m + 4) / 10 + FloorDiv(1461 * y, 4);
}

// Truncates a value already known to lie well within the int64 range.
std::int64_t Trunc(double v) { return static_cast<std::int64_t>(v); }

}  // namespace

void ExtractNumbers(const std::string& text, double v[3]) {
  v[0] = v[1] = v[2] = 0.0;
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    while (pos < text.size() && !IsDigit(text[pos])) ++pos;
    if (pos >= text.size()) return;
    if (k < 2) {
      std::size_t end = pos;
      while (end < text.size() && IsDigit(text[end])) ++end;
      v[k] = TextToDouble(text.substr(pos, end - pos).c_str());
      pos = end;
    } else {
      std::string rest = text.substr(pos);
      for (char& c : rest) {
        if (c == ',') c = '.';
      }
      v[2] = TextToDouble(rest.c_str());
    }
  }
}

double TextToSeconds(const std::string& date, const std::string& time) {
  double tv[3];
  double dv[3];
  ExtractNumbers(time, tv);
  ExtractNumbers(date, dv);
  double yearValue;
  double monthValue;
  double dayValue;
  if (dv[0] > 1000) {
    yearValue = dv[0];
    monthValue = dv[1];
    dayValue = dv[2];
  } else if (dv[0] > 12) {
    dayValue = dv[0];
    monthValue = dv[1];
    yearValue = dv[2];
  } else {
    monthValue = dv[0];
    dayValue = dv[1];
    yearValue = dv[2];
  }
  // Compare before converting, so that a long run of digits cannot overflow a conversion.
  double month = std::trunc(monthValue);
  double day = std::trunc(dayValue);
  double hours = std::trunc(tv[0]);
  double minutes = std::trunc(tv[1]);
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hours >= 0 && hours <= 24 && minutes >= 0 &&
        minutes <= 59))
    return 0.0;
  double year = std::trunc(yearValue);
  if (!(year >= -2147483648.0 && year <= 2147483647.0)) return 0.0;
  double seconds = tv[2];
  if (!std::isfinite(seconds)) return 0.0;
  double wholeSeconds = std::floor(seconds);

  std::int64_t days = DayNumber(Trunc(month), ExpandShortYear(Trunc(year)), Trunc(day));
  // The count is taken modulo 2^32 as unsigned seconds: dates before the base wrap to near 2^32.
  std::uint32_t n = static_cast<std::uint32_t>(days);
  n = ((n * 24u + static_cast<std::uint32_t>(Trunc(hours))) * 60u + static_cast<std::uint32_t>(Trunc(minutes))) * 60u +
      static_cast<std::uint32_t>(std::fmod(wholeSeconds, 4294967296.0));
  return static_cast<double>(n) + (seconds - wholeSeconds);
}

bool SplitSeconds(double t, std::int64_t* seconds, int* milliseconds) {
  // 64-bit whole seconds: times past 2^31 s (2048) and past 2^32 s (2116, reachable through
  // biases) are written as their calendar dates. Beyond 2^53 s a double holds no milliseconds.
  if (!(t > 0.0) || !(t < 9007199254740992.0)) return false;
  std::int64_t s = static_cast<std::int64_t>(std::floor(t));
  std::int64_t ms = static_cast<std::int64_t>(std::floor((t - static_cast<double>(s)) * 1000.0 + 0.5));
  if (ms >= 1000) {
    s += 1;
    ms = 0;
  }
  *seconds = s;
  *milliseconds = static_cast<int>(ms);
  return true;
}

void WholeSecondsToText(std::int64_t s, std::string* date, std::string* time) {
  std::int64_t hh = (s / 3600) % 24;
  std::int64_t mm = (s / 60) % 60;
  std::int64_t ss = s % 60;

  std::int64_t n = s / 86400;
  std::int64_t e = 4 * n - 1;
  std::int64_t c = FloorDiv(e, 1461);
  std::int64_t r = (e - 1461 * c) / 4;  // day within a year starting on 1 March, 0..365
  std::int64_t u = 5 * r + 2;
  std::int64_t m = u / 153;  // 0 is March, 11 is February
  std::int64_t dayOfMonth = (u % 153) / 5 + 1;
  std::int64_t month = m >= 10 ? m - 9 : m + 3;
  std::int64_t year = 1980 + c + (m >= 10 ? 1 : 0);
  std::int64_t shortYear = year >= 2000 ? year - 2000 : year - 1900;

  // Runs once per distinct second of a table, so the pieces are appended directly.
  if (date) {
    date->clear();
    AppendZeroPadded(*date, static_cast<long>(month), 2);
    *date += '/';
    AppendZeroPadded(*date, static_cast<long>(dayOfMonth), 2);
    *date += '/';
    AppendZeroPadded(*date, static_cast<long>(shortYear), 2);
  }
  if (time) {
    time->clear();
    AppendZeroPadded(*time, static_cast<long>(hh), 2);
    *time += ':';
    AppendZeroPadded(*time, static_cast<long>(mm), 2);
    *time += ':';
    AppendZeroPadded(*time, static_cast<long>(ss), 2);
  }
}

void AppendMilliseconds(std::string& time, int milliseconds) {
  time += '.';
  AppendZeroPadded(time, static_cast<long>(milliseconds), 3);
}

int SecondsToText(std::string* date, std::string* time, double t) {
  if (date) date->clear();
  if (time) time->clear();
  std::int64_t s = 0;
  int ms = 0;
  if (!SplitSeconds(t, &s, &ms)) return 0;
  WholeSecondsToText(s, date, time);
  if (time) AppendMilliseconds(*time, ms);
  return 0;
}

double DateToSeconds(int month, int year, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0.0;
  std::int64_t days = DayNumber(month, ExpandShortYear(year), day);
  return static_cast<double>(days) * 86400.0;
}
