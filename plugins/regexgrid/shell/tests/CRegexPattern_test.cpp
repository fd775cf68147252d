#include <gtest/gtest.h>

#include "CRegexPattern.h"
#include "CaptureMap.h"
#include "PatternMatching.h"

namespace {

TEST(CRegexPattern, ReadsTheNameTableInNameOrder) {
  auto p = CRegexPattern::Compile("(?<b>x)(?<a>y)(z)", false);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->NamedGroups().size(), 2u);
  EXPECT_EQ(p->NamedGroups()[0].name, "a");
  EXPECT_EQ(p->NamedGroups()[0].number, 2);
  EXPECT_EQ(p->NamedGroups()[1].name, "b");
  int entrySize = 0, count = 0;
  EXPECT_EQ(GetNameTableInfo(*p, entrySize, count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entrySize, 4);  // two number bytes, one letter, NUL
}

TEST(CRegexPattern, FailsToCompileWithAReason) {
  std::string error;
  EXPECT_FALSE(CRegexPattern::Compile("(?<a>x", false, &error));
  EXPECT_EQ(error, "missing closing parenthesis at offset 6");
  EXPECT_FALSE(CRegexPattern::Compile("a{2,1}", false, &error));
  EXPECT_EQ(error, "numbers out of order in {} quantifier at offset 5");
}

TEST(CRegexPattern, OptionsAreExtendedDotAllAndCaselessForFileNames) {
  auto data = CRegexPattern::Compile("a . b", false);
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->Match("a\nb", 3));   // dot-all, blanks ignored
  EXPECT_FALSE(data->Match("A\nB", 3));  // data patterns are case-sensitive
  auto file = CRegexPattern::Compile("a . b", true);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Match("A\nB", 3));
}

TEST(MatchLine, AccumulatesCapturesAndKeepsEarlierValuesForEmptyGroups) {
  auto p1 = CRegexPattern::Compile("(?<a>\\d+),(?<b>\\d*)", false);
  auto p2 = CRegexPattern::Compile("(?<b>\\d+)$", false);
  ASSERT_TRUE(p1 && p2);
  CaptureMap captures;
  captures.Set("b", "old");
  int start = -1, end = -1;
  const char* line = "x12,";
  ASSERT_EQ(MatchLine(*p1, line, 4, captures, start, end), 0);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(captures.ToMap(), (std::map<std::string, std::string>{{"a", "12"}, {"b", "old"}}));
  // No match: nothing changes.
  EXPECT_EQ(MatchLine(*p2, line, 4, captures, start, end), -1);
  EXPECT_EQ(start, 1);
  ASSERT_EQ(MatchLine(*p2, "7,99", 4, captures, start, end), 0);
  EXPECT_EQ(*captures.Find("b"), "99");
}

TEST(MatchLine, DuplicateNamesReplaceEachOtherInTableOrder) {
  auto p = CRegexPattern::Compile("(?<v>a)?(?<v>b)", false);
  ASSERT_TRUE(p);
  CaptureMap captures;
  int s = 0, e = 0;
  ASSERT_EQ(MatchLine(*p, "ab", 2, captures, s, e), 0);
  EXPECT_EQ(*captures.Find("v"), "b");
  captures.Clear();
  ASSERT_EQ(MatchLine(*p, "b", 1, captures, s, e), 0);
  EXPECT_EQ(*captures.Find("v"), "b");
}

TEST(MatchLine, GroupsBeyondTheMatchDataAreNotRead) {
  // 310 groups: the match data holds 300 pairs, so groups 300 and later cannot be reported.
  std::string pattern;
  std::string subject;
  for (int i = 1; i <= 310; ++i) {
    pattern += "(?<g" + std::to_string(i) + ">x)";
    subject += 'x';
  }
  auto p = CRegexPattern::Compile(pattern, false);
  ASSERT_TRUE(p);
  CaptureMap captures;
  int s = 0, e = 0;
  ASSERT_EQ(MatchLine(*p, subject.c_str(), static_cast<int>(subject.size()), captures, s, e), 0);
  EXPECT_NE(captures.Find("g1"), nullptr);
  EXPECT_NE(captures.Find("g299"), nullptr);
  EXPECT_EQ(captures.Find("g300"), nullptr);
  EXPECT_EQ(captures.Find("g310"), nullptr);
  EXPECT_EQ(captures.Size(), 299u);
}

TEST(CaptureMap, ClearKeepsEntriesButHidesThem) {
  CaptureMap m;
  CaptureMap::Entry* slot = m.Slot("x");
  EXPECT_TRUE(m.Empty());
  m.Set("x", std::string("a\0b", 3));
  EXPECT_EQ(m.Find("x")->size(), 3u);  // zero bytes are kept
  m.Clear();
  EXPECT_EQ(m.Find("x"), nullptr);
  EXPECT_EQ(m.Slot("x"), slot);
}

}  // namespace

namespace {

TEST(CRegexPattern, DeepBacktrackingFindsTheSameMatchAsTheInterpreter) {
  // Nested groups over a long subject use much JIT stack; the match must not be lost.
  auto p = CRegexPattern::Compile("^(?<all>(?:(a|b)(?:c|d)?)+)$", false);
  ASSERT_TRUE(p);
  std::string subject;
  for (int i = 0; i < 20000; ++i) subject += (i % 3 ? "a" : "bd");
  ASSERT_TRUE(p->Match(subject.data(), subject.size()));
  std::size_t s = 0, e = 0;
  ASSERT_TRUE(p->Group(1, s, e));
  EXPECT_EQ(e - s, subject.size());
}

}  // namespace
