#include "CRegexPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* Data(void* p) { return static_cast<pcre2_match_data*>(p); }

}  // namespace

std::unique_ptr<CRegexPattern> CRegexPattern::Compile(const std::string& text, bool caseless,
                                                      std::string* error) {
  uint32_t options = PCRE2_DOTALL | PCRE2_EXTENDED | PCRE2_DUPNAMES;
  if (caseless) options |= PCRE2_CASELESS;
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &code, &offset,
                    nullptr);
  if (!compiled) {
    if (error) {
      PCRE2_UCHAR buffer[256];
      if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) buffer[0] = 0;
      *error = reinterpret_cast<const char*>(buffer);
      *error += " at offset " + std::to_string(offset);
    }
    return nullptr;
  }
  std::unique_ptr<CRegexPattern> pattern(new CRegexPattern);
  pattern->text_ = text;
  pattern->caseless_ = caseless;
  pattern->code_ = compiled;
  // The JIT is optional: where it is missing the interpreter gives the same matches.
  pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);

  PCRE2_SPTR table = nullptr;
  int entrySize = 0;
  int nameCount = 0;
  if (pcre2_pattern_info(compiled, PCRE2_INFO_NAMETABLE, &table) != 0 ||
      pattern->NameTableInfo(entrySize, nameCount) != 0) {
    if (error) *error = "cannot read the name table";
    return nullptr;
  }
  for (int i = 0; i < nameCount; ++i) {
    const unsigned char* entry = table + static_cast<std::size_t>(i) * entrySize;
    int number = (entry[0] << 8) | entry[1];
    const char* name = reinterpret_cast<const char*>(entry + 2);
    std::size_t length = 0;
    while (length + 3 <= static_cast<std::size_t>(entrySize) && name[length] != 0) ++length;
    pattern->groups_.push_back({number, std::string(name, length)});
  }
  pattern->matchData_ = pcre2_match_data_create(kMatchPairs, nullptr);
  if (!pattern->matchData_) {
    if (error) *error = "cannot create match data";
    return nullptr;
  }
  return pattern;
}

CRegexPattern::~CRegexPattern() {
  if (matchData_) pcre2_match_data_free(Data(matchData_));
  if (code_) pcre2_code_free(Code(code_));
}

int CRegexPattern::NameTableInfo(int& entrySize, int& nameCount) const {
  uint32_t size = 0;
  uint32_t count = 0;
  if (pcre2_pattern_info(Code(code_), PCRE2_INFO_NAMEENTRYSIZE, &size) != 0) return -1;
  if (pcre2_pattern_info(Code(code_), PCRE2_INFO_NAMECOUNT, &count) != 0) return -1;
  entrySize = static_cast<int>(size);
  nameCount = static_cast<int>(count);
  return 0;
}

bool CRegexPattern::Match(const char* subject, std::size_t length) {
  int rc = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(subject), length, 0, 0,
                       Data(matchData_), nullptr);
  // The JIT's own stack is small; where it runs out, the interpreter still finds the match.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(subject), length, 0, PCRE2_NO_JIT,
                     Data(matchData_), nullptr);
  if (rc < 0) {
    reportedPairs_ = 0;
    return false;
  }
  // 0 means the match data was too small: every pair it holds is set.
  reportedPairs_ = rc == 0 ? kMatchPairs : rc;
  return true;
}

void CRegexPattern::MatchBounds(std::size_t& start, std::size_t& end) const {
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(Data(matchData_));
  start = vector[0];
  end = vector[1];
}

bool CRegexPattern::Group(int number, std::size_t& start, std::size_t& end) const {
  // Only pairs the match reported are read: a group beyond them did not take part or does not
  // fit into the match data.
  if (number < 0 || number >= reportedPairs_) return false;
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(Data(matchData_));
  PCRE2_SIZE s = vector[2 * number];
  PCRE2_SIZE e = vector[2 * number + 1];
  if (s == PCRE2_UNSET || e == PCRE2_UNSET || e <= s) return false;
  start = s;
  end = e;
  return true;
}
