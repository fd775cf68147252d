#include <gtest/gtest.h>

#include "TextWords.h"

namespace {

struct TokenizeCase {
  const char* text;
  const char* delimiters;
  std::vector<std::string> tokens;
};

TEST(Tokenize, SplitsAtDelimiterRunsAndDropsLineEnds) {
  const TokenizeCase cases[] = {
      {"a,,b", ",", {"a", "b"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"x\ty, z", "\t, ", {"x", "y", "z"}},
      // A line end after a blank becomes an empty token of its own.
      {"t none f time mjd \n", "\t, ", {"t", "none", "f", "time", "mjd", ""}},
      {"mjd\r\n", "\t, ", {"mjd"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tokens;
    Tokenize(c.text, c.delimiters, tokens);
    EXPECT_EQ(tokens, c.tokens) << c.text;
  }
}

TEST(Tokenize, AppendsWithoutEmptyingTheList) {
  std::vector<std::string> tokens{"keep"};
  Tokenize("a b", " ", tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"keep", "a", "b"}));
}

TEST(ScanFields, ReadLikeScanfConversions) {
  // "%d" on 1.5 reads 1; "%lf" then reads .5.
  const char* p = " 1.5 x";
  int i = 0;
  double d = 0;
  ASSERT_TRUE(ScanInt(p, i));
  EXPECT_EQ(i, 1);
  ASSERT_TRUE(ScanDouble(p, d));
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_FALSE(ScanDouble(p, d));
  EXPECT_STREQ(p, " x");
  std::string w;
  ASSERT_TRUE(ScanWord(p, w));
  EXPECT_EQ(w, "x");
  EXPECT_FALSE(ScanWord(p, w));

  const char* q = "-12abc";
  ASSERT_TRUE(ScanInt(q, i));
  EXPECT_EQ(i, -12);
  const char* r = "abc";
  EXPECT_FALSE(ScanInt(r, i));
  EXPECT_STREQ(r, "abc");
}

TEST(CutAtLastLineEnd, CutsAtTheLastLfThenTheLastCr) {
  std::string a = "abc\rdef\n";
  CutAtLastLineEnd(a);
  EXPECT_EQ(a, "abc");
  std::string b = "plain";
  CutAtLastLineEnd(b);
  EXPECT_EQ(b, "plain");
}

TEST(FirstWords, MissingWordsAreEmpty) {
  EXPECT_EQ(FirstWords("  var depth\tnone  x", 3), (std::vector<std::string>{"var", "depth", "none"}));
  EXPECT_EQ(FirstWords("end", 2), (std::vector<std::string>{"end", ""}));
}

}  // namespace
