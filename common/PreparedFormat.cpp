#include "PreparedFormat.h"

#include <charconv>

#include "NumberText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

PreparedFormat::PreparedFormat(const std::string& format) : format_(format) {
  // Fast only for literal text (no '%' in it), then "%[.N]f" or "%[.N]lf" (N up to 17), "%d" or
  // "%s", then literal text again. Flags, widths and everything else print through
  // AppendText.
  const std::size_t percent = format.find('%');
  if (percent == std::string::npos || format.find('\0') != std::string::npos) return;
  std::size_t i = percent + 1;
  int precision = -1;
  if (i < format.size() && format[i] == '.') {
    ++i;
    precision = 0;
    std::size_t digits = 0;
    while (i < format.size() && IsDigit(format[i]) && digits < 3) precision = precision * 10 + (format[i++] - '0'), ++digits;
    if (i < format.size() && IsDigit(format[i])) return;
  }
  // "%lf" is "%f"; any other length modifier takes the general path.
  const bool longModifier = i < format.size() && format[i] == 'l';
  if (longModifier) ++i;
  if (i >= format.size()) return;
  const char conversion = format[i];
  if (longModifier && conversion != 'f') return;
  const std::string suffix = format.substr(i + 1);
  if (suffix.find('%') != std::string::npos) return;
  if (conversion == 'f' && precision <= 17) {
    fast_ = Fast::Fixed;
    precision_ = precision < 0 ? 6 : precision;
  } else if (conversion == 'd' && precision < 0) {
    fast_ = Fast::Decimal;
  } else if (conversion == 's' && precision < 0) {
    fast_ = Fast::Text;
  } else {
    return;
  }
  prefix_ = format.substr(0, percent);
  suffix_ = suffix;
}

void PreparedFormat::Append(std::string& out, double value) const {
  if (fast_ != Fast::Fixed) {
    AppendText(out, format_.c_str(), value);
    return;
  }
  out += prefix_;
  AppendFixed(out, value, precision_);
  out += suffix_;
}

void PreparedFormat::Append(std::string& out, int value) const {
  if (fast_ != Fast::Decimal) {
    AppendText(out, format_.c_str(), value);
    return;
  }
  char buffer[16];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out += prefix_;
  out.append(buffer, static_cast<std::size_t>(r.ptr - buffer));
  out += suffix_;
}

void PreparedFormat::Append(std::string& out, const char* text) const {
  if (fast_ != Fast::Text || text == nullptr) {
    AppendText(out, format_.c_str(), text);
    return;
  }
  out += prefix_;
  out += text;
  out += suffix_;
}
