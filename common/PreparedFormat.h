// A printf format of one conversion, read once and printed many times: the table writer's cells.
// The text is byte for byte what AppendText prints for the same format and value; the common
// forms ("%.6f", "%d", "%s" with literal text around them) take a fast path, every other form
// goes through AppendText itself.
#ifndef COMMON_PREPAREDFORMAT_H
#define COMMON_PREPAREDFORMAT_H

#include <string>

class PreparedFormat {
 public:
  PreparedFormat() = default;
  explicit PreparedFormat(const std::string& format);

  void Append(std::string& out, double value) const;
  void Append(std::string& out, int value) const;
  void Append(std::string& out, const char* text) const;

  const std::string& Format() const { return format_; }

 private:
  enum class Fast { None, Fixed, Decimal, Text };
  std::string format_;
  Fast fast_ = Fast::None;
  int precision_ = 6;
  std::string prefix_;  // the literal text before the conversion
  std::string suffix_;  // and after it
};

#endif
