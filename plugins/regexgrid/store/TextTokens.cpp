/*
 * Tokenize skips delimiter runs and appends each run between them without CR or LF. For example,
 * "a,,b\r" with "," gives "a" and "b".
 */
#include "TextTokens.h"

void Tokenize(const std::string& text, const std::string& delimiters,
              std::vector<std::string>& tokens) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && delimiters.find(text[i]) != std::string::npos) ++i;
    if (i >= n) break;
    std::string token;
    while (i < n && delimiters.find(text[i]) == std::string::npos) {
      if (text[i] != '\r' && text[i] != '\n') token += text[i];
      ++i;
    }
    tokens.push_back(std::move(token));
  }
}
