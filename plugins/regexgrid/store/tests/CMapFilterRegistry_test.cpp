/*
 * Tests for the registry of map filters, which starts with the filters AlignPPS, RemoveDataVars
 * and ReplaceTimes and no calls. AddMapFilterLine turns the text after "mapfilter" into one call:
 * the filter name and its arguments, split at spaces, tabs and commas with empty pieces dropped,
 * kept only when the name matches a registered filter exactly, case included. ApplyMapFilters then
 * runs the stored calls over a store in the order they were added.
 */
#include "CMapFilterRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NumberText.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;


TEST(CMapFilterRegistry, HoldsTheThreeFiltersAndNoCall) {
  CMapFilterRegistry registry;
  ASSERT_EQ(registry.filters.size(), 3u);
  EXPECT_EQ(registry.filters.at("AlignPPS"), AlignPPS);
  EXPECT_EQ(registry.filters.at("RemoveDataVars"), RemoveDataVars);
  EXPECT_EQ(registry.filters.at("ReplaceTimes"), ReplaceTimes);
  EXPECT_TRUE(registry.calls.empty());
}

TEST(CMapFilterRegistry, HeaderLinesGiveCallsOfRegisteredNames) {
  struct Case {
    const char* text;  // what follows "mapfilter", line end included
    Calls calls;
  } cases[] = {
      {" AlignPPS gpstime pps pps_first_time_after any\n",
       {{"AlignPPS", "gpstime", "pps", "pps_first_time_after", "any"}}},
      {" AlignPPS, gpstime, pps\r\n", {{"AlignPPS", "gpstime", "pps"}}},
      {"\tRemoveDataVars,,a\t, b \n", {{"RemoveDataVars", "a", "b"}}},
      {" ReplaceTimes", {{"ReplaceTimes"}}},
      {" int_Despike mag 5\n", {}},
      {" alignpps gpstime pps x\n", {}},
      {" \n", {}},
      {"", {}},
  };
  // A fresh registry per case, so the expected calls come from that one line alone.
  for (const Case& c : cases) {
    CMapFilterRegistry registry;
    // The return is 0 even for unknown names, blank text or empty text: an unmatched line just
    // adds no call.
    EXPECT_EQ(registry.AddMapFilterLine(c.text), 0);
    EXPECT_EQ(registry.calls, c.calls) << c.text;
  }
}

TEST(CMapFilterRegistry, AppliesTheCallsInTaskOrder) {
  // Puts fixtime, depth and speed in one row at time 100, applies the calls, and lists each row as
  // "time: names;".
  auto run = [](const std::vector<std::string>& lines) {
    CMapFilterRegistry registry;
    for (const std::string& line : lines) registry.AddMapFilterLine(line);
    CDataMapStorage store;
    AddNumberValue(kNumberValue, &store, "fixtime", 100, 700);
    AddNumberValue(kNumberValue, &store, "depth", 100, 3);
    AddNumberValue(kNumberValue, &store, "speed", 100, 4);
    EXPECT_EQ(registry.ApplyMapFilters(store), 0);
    std::string rows;
    for (const auto& row : store.rows) {
      AppendText(rows, "%.0f:", row.first);
      for (const auto& value : row.second) rows += " " + value.first;
      rows += ";";
    }
    return rows;
  };
  // A call with too few arguments changes nothing and the next still runs.
  EXPECT_EQ(run({"ReplaceTimes fixtime depth", "AlignPPS a b", "RemoveDataVars fixtime"}),
            "100: speed;700: depth;");
  // Order matters: once fixtime is removed, ReplaceTimes has no times to take, so depth stays at
  // 100.
  EXPECT_EQ(run({"RemoveDataVars fixtime", "ReplaceTimes fixtime depth"}), "100: depth speed;");
  EXPECT_EQ(run({}), "100: depth fixtime speed;");
}

}  // namespace
