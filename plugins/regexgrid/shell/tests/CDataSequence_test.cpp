#include <gtest/gtest.h>

#include "CDataSequence.h"
#include "ShellTestSupport.h"

namespace {

struct SpreadCase {
  const char* what;
  std::vector<double> times;
  double carriedIn;
  std::vector<double> spread;
};

TEST(SpreadTimes, SpreadsBetweenChangePointsAndExtendsWithTheTypicalStep) {
  const SpreadCase cases[] = {
      {"no repeats", {1, 2, 3, 4}, -1, {1, 2, 3, 4}},
      {"three per second",
       {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3},
       -1,
       {-2.0 / 3, -1.0 / 3, 0, 1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3, 2, 7.0 / 3, 8.0 / 3, 3}},
      {"uneven runs",
       {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3},
       -1,
       {-0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5}},
      // Steps 0.25, 0.5 and 1: the odd rule takes the mean of 0.5 and 1.
      {"odd step count", {0, 1, 1, 1, 1, 2, 2, 3, 4}, -1, {0, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 3.75}},
      // Steps 0.25 and 0.5: the even rule takes 0.5.
      {"even step count", {0, 1, 1, 1, 1, 2, 2, 3}, -1, {0, 0.25, 0.5, 0.75, 1, 1.5, 2, 2.5}},
      // Fewer than two change points: nothing to spread by.
      {"one change point", {5, 5, 6, 6}, -1, {5, 5, 6, 6}},
      {"none", {5, 5, 5}, -1, {5, 5, 5}},
      {"empty", {}, -1, {}},
      // Two change points: the one step serves as the typical step.
      {"two change points", {0, 0, 1, 1, 2}, -1, {-0.5, 0, 0.5, 1, 1.5}},
  };
  for (const auto& c : cases) {
    std::vector<double> t = c.times;
    SpreadTimes(1, t, c.carriedIn);
    ASSERT_EQ(t.size(), c.spread.size()) << c.what;
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.spread[i], 1e-12) << c.what << " " << i;
  }
}

TEST(SpreadTimes, CarriedInTimePushesTheStart) {
  // Five readings per 1 s stamp: typical step 0.2, first spread time 10.0.
  std::vector<double> t;
  for (int s = 10; s <= 13; ++s)
    for (int k = 0; k < 5; ++k) t.push_back(s + 0.8);
  std::vector<double> plain = t;
  SpreadTimes(1, plain, -1.0);
  ASSERT_NEAR(plain[0], 10.0, 1e-12);
  std::vector<double> pushed = t;
  SpreadTimes(1, pushed, 10.2);
  EXPECT_NEAR(pushed[0], 10.3, 1e-12);  // T = 0.3
  // The push shrinks linearly to nothing at index m - 2 = 1 (m = 3 change points).
  EXPECT_NEAR(pushed[1], plain[1], 1e-12);
  EXPECT_NEAR(pushed[5], plain[5], 1e-12);
  std::vector<double> before = t;
  SpreadTimes(1, before, 9.0);  // before the first time: no push
  EXPECT_EQ(before, plain);
}

TEST(CDataSequence, ReplaysInArrivalOrderAndKeepsTheLatestWindowRows) {
  CDataSequence sequence;
  sequence.Clear();
  DataValue v;
  v.number = 1;
  EXPECT_EQ(sequence.Add("b", 3.0, v), 1);
  v.number = 2;
  sequence.Add("a", 1.0, v);
  v.number = 3;
  sequence.Add("b", 2.0, v);
  RecordingStore store;
  RowMap window;
  ReplaySequence(&store, &window, sequence, 2);
  ASSERT_EQ(store.records.size(), 3u);
  EXPECT_EQ(store.records[0].name, "b");
  EXPECT_EQ(store.records[1].name, "a");
  EXPECT_EQ(store.records[2].name, "b");
  ASSERT_EQ(window.size(), 2u);
  EXPECT_DOUBLE_EQ(window.begin()->first, 2.0);
  EXPECT_DOUBLE_EQ(window.rbegin()->first, 3.0);
  EXPECT_EQ(sequence.lists.size(), 2u);  // the sequence itself is left as it was
  sequence.Clear();
  EXPECT_TRUE(sequence.lists.empty());
  EXPECT_EQ(sequence.arrivalCounter, 0);
  EXPECT_DOUBLE_EQ(sequence.lastSpreadTime, -1.0);
}

TEST(CDataSequence, SpreadAllTimesKeepsTheLastTimeOfTheLastList) {
  CDataSequence sequence;
  sequence.Clear();
  DataValue v;
  for (double t : {0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0}) sequence.Add("mag", t, v);
  sequence.Add("alt", 7.0, v);
  sequence.SpreadAllTimes(1);
  EXPECT_DOUBLE_EQ(sequence.lists["mag"][0].time, -0.5);
  EXPECT_DOUBLE_EQ(sequence.lists["mag"][6].time, 2.5);
  EXPECT_DOUBLE_EQ(sequence.lists["mag"][7].time, 3.0);
  EXPECT_DOUBLE_EQ(sequence.lastSpreadTime, 3.0);  // "mag" sorts after "alt"
}

}  // namespace
