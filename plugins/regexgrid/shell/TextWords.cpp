#include "TextWords.h"

#include <cstring>

#include "NumberText.h"

bool IsWordSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

namespace {

const char* SkipSpace(const char* p) {
  while (*p && IsWordSpace(*p)) ++p;
  return p;
}

}  // namespace

bool ScanWord(const char*& p, std::string& word) {
  const char* s = SkipSpace(p);
  if (!*s) return false;
  const char* e = s;
  while (*e && !IsWordSpace(*e)) ++e;
  word.assign(s, e);
  p = e;
  return true;
}

bool ScanInt(const char*& p, int& value) {
  const char* s = SkipSpace(p);
  const char* e = s;
  if (*e == '+' || *e == '-') ++e;
  if (*e < '0' || *e > '9') return false;
  while (*e >= '0' && *e <= '9') ++e;
  value = TextToInt(std::string(s, e).c_str());
  p = e;
  return true;
}

bool ScanDouble(const char*& p, double& value) {
  const char* end = nullptr;
  double v = 0.0;
  if (!ReadNumber(p, &v, &end) || end == p) return false;
  value = v;
  p = end;
  return true;
}

std::vector<std::string> FirstWords(const std::string& text, int n) {
  std::vector<std::string> words(n > 0 ? n : 0);
  const char* p = text.c_str();
  for (int i = 0; i < n; ++i)
    if (!ScanWord(p, words[i])) break;
  return words;
}

void CutAtLastLineEnd(std::string& text) {
  std::size_t lf = text.rfind('\n');
  if (lf != std::string::npos) text.erase(lf);
  std::size_t cr = text.rfind('\r');
  if (cr != std::string::npos) text.erase(cr);
}

std::string FileBaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
