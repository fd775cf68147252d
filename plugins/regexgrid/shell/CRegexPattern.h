// A compiled regular expression with its name table: the one place that knows the regex library.
//
// Patterns use the caseless (file names only), dot-all, extended and duplicate-name options.
// Each pattern owns match data for 300 capture pairs, reused by every match, so that matching a
// line allocates nothing. The pattern is compiled for the JIT when the library offers it; the
// JIT gives the same matches as the interpreter.
#ifndef REGEXGRID_SHELL_CREGEXPATTERN_H
#define REGEXGRID_SHELL_CREGEXPATTERN_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CRegexPattern {
 public:
  // Capture pairs the match data holds: the whole match and 299 groups.
  static constexpr int kMatchPairs = 300;

  // One entry of the name table, in table order (names ascending; duplicates adjacent).
  struct NamedGroup {
    int number;
    std::string name;
  };

  // Compiles text. Returns null when it does not compile or its name table cannot be read; the
  // library's reason (with the offset in the pattern where it stopped) goes to *error when given.
  static std::unique_ptr<CRegexPattern> Compile(const std::string& text, bool caseless,
                                                std::string* error = nullptr);

  ~CRegexPattern();
  CRegexPattern(const CRegexPattern&) = delete;
  CRegexPattern& operator=(const CRegexPattern&) = delete;

  const std::string& Text() const { return text_; }
  bool Caseless() const { return caseless_; }
  const std::vector<NamedGroup>& NamedGroups() const { return groups_; }

  // Entry size and name count of the name table as the library reports them; 0 when both were
  // read, -1 at the first failure.
  int NameTableInfo(int& entrySize, int& nameCount) const;

  // Matches subject[0, length) from offset 0. True on a match; the groups can then be read with
  // Group until the next Match.
  bool Match(const char* subject, std::size_t length);

  // After a successful Match: where the whole match starts and ends.
  void MatchBounds(std::size_t& start, std::size_t& end) const;

  // After a successful Match: the match (number 0) or a group. True when the pair was reported
  // by the match and spans at least one byte.
  bool Group(int number, std::size_t& start, std::size_t& end) const;

 private:
  CRegexPattern() = default;

  std::string text_;
  bool caseless_ = false;
  void* code_ = nullptr;        // pcre2_code_8
  void* matchData_ = nullptr;   // pcre2_match_data_8, kept here so that no match allocates
  std::vector<NamedGroup> groups_;
  int reportedPairs_ = 0;       // pairs the last match set
};

#endif
