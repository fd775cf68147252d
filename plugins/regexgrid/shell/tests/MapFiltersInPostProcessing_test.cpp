#include <gtest/gtest.h>

#include <string>

#include "CDataMapStorage.h"
#include "ProcessingDriver.h"

namespace {

// The filters see the rows as they were read: interpolation afterwards fills only the rows that
// are left, so a row emptied by moving its values never gets an interpolated value.
TEST(PostProcessStore, MapFiltersRunBeforeInterpolation) {
  for (int interpolate : {1, 0}) {
    CDataMapStorage store;
    AddNumberValue(kNumberValue, &store, "a", 1, 1);
    AddNumberValue(kNumberValue, &store, "fix", 2, 10);
    AddNumberValue(kNumberValue, &store, "b", 2, 5);
    AddNumberValue(kNumberValue, &store, "a", 3, 3);
    InterpreterSettings settings;
    settings.interpolate = interpolate;
    settings.mapFilters.AddMapFilterLine(" ReplaceTimes fix b\n");
    MessageCountMap messages;
    PostProcessStore(store, settings, messages);
    std::string rows;
    for (const auto& row : store.rows) {
      rows += std::to_string(static_cast<int>(row.first)) + ":";
      for (const auto& value : row.second) rows += " " + value.first;
      rows += ";";
    }
    EXPECT_EQ(rows, "1: a;3: a;10: b fix;") << interpolate;
  }
}

}  // namespace
