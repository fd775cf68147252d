#include "PreparedFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "NumberText.h"

namespace {

std::string Printed(const PreparedFormat& f, double v) {
  std::string out = "x";
  f.Append(out, v);
  return out;
}

TEST(PreparedFormat, FixedFormsPrintTheirKnownText) {
  const struct {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"%.2lf\t", 48120.005, "x48120.00\t"},  // 48120.005 is stored just below the half
      {"%.2f", 0.125, "x0.12"},               // an exact half rounds to even
      {"%.0f", 2.5, "x2"},
      {"%.6lf", -3747.0873, "x-3747.087300"},
      {"%.2f", -0.001, "x-0.00"},
      {"%.3f", -0.0, "x-0.000"},
      {"%f", 1.0 / 3.0, "x0.333333"},
      {"a%.1fb", 1e20, "xa100000000000000000000.0b"},
      {"%.5lf", std::numeric_limits<double>::infinity(), "xinf"},
      {"%.5lf", -std::numeric_limits<double>::infinity(), "x-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(PreparedFormat(c.format), c.value), c.expected) << c.format;
}

// Every form, fast or not, prints what AppendText prints for it.
TEST(PreparedFormat, PrintsWhatAppendTextPrints) {
  const char* const numberFormats[] = {"%.5lf", "%.7lf\t", "%.2f", "%f", "%.0f", "%.17f", "%.18f", "%10.3f",
                                       "%-8.2f|", "%+.3f", "%e", "%.3g", "v=%.4lf m", "%%%.2f", "%5.1E"};
  std::mt19937_64 random(18);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 15);
  for (const char* format : numberFormats) {
    const PreparedFormat prepared(format);
    for (int k = 0; k < 2000; ++k) {
      const double v = unit(random) * std::pow(10.0, exponent(random));
      std::string expected = "x";
      AppendText(expected, format, v);
      ASSERT_EQ(Printed(prepared, v), expected) << format << " " << v;
    }
    for (double v : {0.0, -0.0, 0.5, 1.5, -2.5, 1e300, -1e-300, std::nan("")}) {
      std::string expected = "x";
      AppendText(expected, format, v);
      EXPECT_EQ(Printed(prepared, v), expected) << format << " " << v;
    }
  }
  const char* const integerFormats[] = {"%d", "%d\t", "%5d", "%x", "n%dm", "%hd"};
  for (const char* format : integerFormats) {
    for (int v : {0, 7, -42, 2147483647, -2147483647 - 1}) {
      std::string expected, actual;
      AppendText(expected, format, v);
      PreparedFormat(format).Append(actual, v);
      EXPECT_EQ(actual, expected) << format << " " << v;
    }
  }
  const char* const textFormats[] = {"%s", "%s\t", "[%s]", "%5s", "%.2s"};
  for (const char* format : textFormats) {
    for (const char* v : {"", "L102", "a b"}) {
      std::string expected, actual;
      AppendText(expected, format, v);
      PreparedFormat(format).Append(actual, v);
      EXPECT_EQ(actual, expected) << format << " " << v;
    }
  }
}

}  // namespace
