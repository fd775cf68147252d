// Survey date and time texts: the input is a date text, a "====" line and a time text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "SurveyTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = FuzzSplit(data, size, 2);
  double numbers[3];
  ExtractNumbers(parts[0], numbers);
  ExtractNumbers(parts[1], numbers);
  const double t = TextToSeconds(parts[0], parts[1]);
  std::string date, time;
  SecondsToText(&date, &time, t);

  // A time written in the years whose two digits read back as themselves (1981 to 2079: "80" is
  // 2080) reads back to the millisecond it was printed with: at most half a millisecond away (a
  // fraction of exactly half a millisecond rounds either way), plus the rounding of the doubles
  // on the way, a few units in the last place of t (up to some 2.4e-7 s at 4e9 s).
  const double from1981 = DateToSeconds(1, 1981, 1);
  const double to2080 = DateToSeconds(1, 2080, 1);
  if (t >= from1981 && t < to2080) {
    if (date.empty() || time.empty()) std::abort();
    const double back = TextToSeconds(date, time);
    const double ulp = std::nextafter(std::fabs(t), INFINITY) - std::fabs(t);
    if (!(std::fabs(back - t) <= 0.0005 + 4.0 * ulp)) std::abort();
  }
  auto asInt = [](double v) { return v > -1e9 && v < 1e9 ? static_cast<int>(v) : 0; };
  (void)DateToSeconds(asInt(numbers[0]), asInt(numbers[1]), asInt(numbers[2]));
  return 0;
}
