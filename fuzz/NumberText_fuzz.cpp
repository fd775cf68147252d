// The number reader, the number-text formats and the validation of output formats taken from task
// files.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NumberText.h"
#include "OutputFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* begin = text.c_str();
  double value = 0.0;
  const char* end = nullptr;
  const bool read = ReadNumber(begin, &value, &end);
  if (end < begin || end > begin + std::strlen(begin)) std::abort();
  if (!read && (value != 0.0 || end != begin)) std::abort();
  (void)TextToDouble(begin);
  (void)TextToInt(begin);

  // Whatever was read prints in every conversion the tables use, and %.17g reads back exactly.
  std::string printed = FormatText("%e|%g|%lf|%.10lg|%12.3E|%-9.2G|%le", value, value, value, value,
                                   value, value, value);
  if (printed.empty()) std::abort();
  if (std::isfinite(value)) {
    double back = 0.0;
    if (!ReadNumber(FormatText("%.17g", value).c_str(), &back) || back != value) std::abort();
  }

  // The input as a task file's output format: printed only when the validation accepts it.
  for (FormatKind kind : {FormatKind::Number, FormatKind::Integer, FormatKind::Text}) {
    std::string normalised;
    if (!ValidateOutputFormat(text, kind, &normalised)) continue;
    if (kind == FormatKind::Number) (void)FormatText(normalised.c_str(), value);
    if (kind == FormatKind::Integer) (void)FormatText(normalised.c_str(), TextToInt(begin));
    if (kind == FormatKind::Text) (void)FormatText(normalised.c_str(), begin);
  }
  return 0;
}
