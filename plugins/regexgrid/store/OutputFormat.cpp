/*
 * Checks a printf format from a task file in one pass. Literal text and "%%" are copied unchanged,
 * and the single conversion is rebuilt from its flags, width, precision and conversion character,
 * with any length modifier dropped. The check succeeds only when there is exactly one conversion
 * and it belongs to the kind's class.
 */
#include "OutputFormat.h"

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ConversionFits(char conversion, FormatKind kind) {
  switch (kind) {
    case FormatKind::Number:
      return std::strchr("fFeEgGaA", conversion) != nullptr;
    case FormatKind::Integer:
      return std::strchr("diuxXoc", conversion) != nullptr;
    case FormatKind::Text:
      return conversion == 's';
  }
  return false;
}

}  // namespace

bool ValidateOutputFormat(const std::string& format, FormatKind kind, std::string* normalised) {
  std::string out;
  int conversions = 0;
  const std::size_t n = format.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = format[i];
    // An embedded NUL would cut the text short for printf, so it fails the check.
    if (c == '\0') return false;
    if (c != '%') {
      out += c;
      continue;
    }
    // "%%" is kept as literal text and is not counted as a conversion.
    if (i + 1 < n && format[i + 1] == '%') {
      out += "%%";
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::string spec = "%";
    while (j < n && std::strchr("-+ #0", format[j]) != nullptr && format[j] != '\0') spec += format[j++];
    while (j < n && IsDigit(format[j])) spec += format[j++];
    if (j < n && format[j] == '.') {
      spec += format[j++];
      while (j < n && IsDigit(format[j])) spec += format[j++];
    }
    // Length modifiers are dropped: the argument is always a double, an int or a text.
    while (j < n && std::strchr("hlLqjzt", format[j]) != nullptr && format[j] != '\0') ++j;
    // The check fails when the text ends inside a specification. Example: "%5" runs out before any
    // conversion character.
    if (j >= n || !ConversionFits(format[j], kind)) return false;  // also '*', 'n' and 'p'
    spec += format[j];
    out += spec;
    ++conversions;
    i = j;
  }
  // Plain text with no conversion fails, as does "%f %f" with two.
  if (conversions != 1) return false;
  if (normalised != nullptr) *normalised = out;
  return true;
}

// Every type code other than 1 and 2 prints as a number.
FormatKind FormatKindOfType(int type) {
  if (type == 1) return FormatKind::Integer;
  if (type == 2) return FormatKind::Text;
  return FormatKind::Number;
}
