#include "TimeFunctions.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "NumberText.h"
#include "SurveyTime.h"

namespace {

void PresetResult(int* type, int* interpolated, double* number, int* integer, char* text,
                  int textSize) {
  *type = 0;
  *interpolated = 0;
  *number = 0.0;
  *integer = 0;
  if (text && textSize > 0) text[0] = '\0';
}

// The text captured under the group that inputNames[0] names, or null. Looked up by name, so
// that groups sorting before it on the line (a date, a checksum) do not hide it.
const char* FirstInputCapture(const char** names, const char** values, int n,
                              const char** inputNames, int k) {
  if (k < 1 || !inputNames[0]) return nullptr;
  for (int i = 0; i < n; ++i)
    if (names[i] && std::strcmp(names[i], inputNames[0]) == 0) return values[i];
  return nullptr;
}

double DayStart(long mjd) {
  int year = 0, month = 0, day = 0;
  MjdToDate(mjd, year, month, day);
  return DateToSeconds(month, year, day);
}

}  // namespace

void MjdToDate(long mjd, int& year, int& month, int& day) {
  // 64-bit throughout: 4000 * (l + 1) exceeds 32 bits for days far from the present.
  std::int64_t l = static_cast<std::int64_t>(mjd) + 2468570;
  std::int64_t n = (4 * l) / 146097;
  l = l - (146097 * n + 3) / 4;
  std::int64_t i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  std::int64_t j = (80 * l) / 2447;
  day = static_cast<int>(l - (2447 * j) / 80);
  l = j / 11;
  month = static_cast<int>(j + 2 - 12 * l);
  year = static_cast<int>(100 * (n - 49) + i + l);
}

int int_ComputeTime(const char** names, const char** values, int n, const char** inputNames, int k,
                    int* type, int* interpolated, double* number, int* integer, char* text,
                    int textSize, char* /*message*/, int /*messageSize*/) {
  PresetResult(type, interpolated, number, integer, text, textSize);
  enum { kDay, kMonth, kYear, kHour, kMinute, kSecond, kParts };
  int whole[kSecond] = {0};
  bool found[kSecond] = {false};
  double second = 0.0;
  const int given = k < kParts ? k : kParts;
  for (int c = 0; c < n; ++c) {
    if (!names[c]) continue;
    for (int p = 0; p < given; ++p) {
      if (!inputNames[p] || std::strcmp(names[c], inputNames[p]) != 0) continue;
      if (p == kSecond) {
        second = TextToDouble(values[c]);
      } else {
        whole[p] = TextToInt(values[c]);
        found[p] = true;
      }
      break;
    }
  }
  for (bool f : found)
    if (!f) return -1;
  // Hour and minute may lie outside their usual ranges: summed in double, never in int.
  *number = DateToSeconds(whole[kMonth], whole[kYear], whole[kDay]) + whole[kHour] * 3600.0 +
            whole[kMinute] * 60.0 + second;
  return 0;
}

int int_ComputeMjdToDate(const char** names, const char** values, int n, const char** inputNames,
                         int k, int* type, int* interpolated, double* number, int* integer,
                         char* text, int textSize, char* /*message*/, int /*messageSize*/) {
  PresetResult(type, interpolated, number, integer, text, textSize);
  const char* mjd = FirstInputCapture(names, values, n, inputNames, k);
  if (!mjd) return -1;
  *number = DayStart(TextToInt(mjd));
  return 0;
}

int int_ComputeJDToDate(const char** names, const char** values, int n, const char** inputNames,
                        int k, int* type, int* interpolated, double* number, int* integer,
                        char* text, int textSize, char* /*message*/, int /*messageSize*/) {
  PresetResult(type, interpolated, number, integer, text, textSize);
  const char* jd = FirstInputCapture(names, values, n, inputNames, k);
  if (!jd) return -1;
  double mjd = std::trunc(TextToDouble(jd) - 2400000.5);
  // "nan" and "inf" read as numbers but name no day.
  if (!std::isfinite(mjd)) return -1;
  if (mjd > INT_MAX) mjd = INT_MAX;
  if (mjd < INT_MIN) mjd = INT_MIN;
  *number = DayStart(static_cast<long>(mjd));
  return 0;
}
