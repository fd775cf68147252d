// The store's chunk operations: saving and restoring its maps, putting retained rows back,
// feeding rows through Add and forgetting variables; and the interval column across chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "OutputTable.h"
#include "StoreTestValues.h"

namespace {

// The rows as "time:name=number,..." in their order.
std::string Rows(const RowMap& rows) {
  // Numbers are cast to int, so a text value shows as its unused number, 0.
  std::string out;
  for (const auto& row : rows) {
    out += std::to_string(static_cast<int>(row.first)) + ":";
    for (const auto& v : row.second) out += v.first + "=" + std::to_string(static_cast<int>(v.second.number)) + ",";
    out += " ";
  }
  return out;
}

TEST(ChunkSupport, RestoreMapsGivesTheSavedStateBackEveryTime) {
  CDataMapStorage store;
  store.Add("x", 1, NumberValue(1));
  store.Add("x", 2, NumberValue(2));
  store.SetFormats({{"x", "%.1lf"}});
  EXPECT_EQ(0, store.SaveMaps());
  // Two rounds show that RestoreMaps keeps the saved copy, so every chunk can restore the same
  // state again.
  for (int chunk = 0; chunk < 2; ++chunk) {
    store.Add("y", 3, NumberValue(3));
    store.SetFormats({{"y", "%.2lf"}});
    EXPECT_EQ(0, store.RestoreMaps());
    EXPECT_EQ("1:x=1, 2:x=2, ", Rows(store.rows));
    EXPECT_EQ((std::map<std::string, int>{{"x", 2}}), store.valueCounts);
    EXPECT_EQ((std::map<std::string, int>{{"x", kNumberValue}}), store.valueTypes);
    EXPECT_EQ((std::map<std::string, std::string>{{"x", "%.1lf"}}), store.outputFormats);
  }
  EXPECT_EQ("1:x=1, 2:x=2, ", Rows(store.savedRows));
  // Clear also drops the saved maps.
  store.Clear();
  EXPECT_TRUE(store.savedRows.empty());
  EXPECT_TRUE(store.savedValueCounts.empty());
}

TEST(ChunkSupport, ASaveOfAnEmptyStoreRestoresAnEmptyStore) {
  CDataMapStorage store;
  // Saving an empty store is a real save: the later Add is undone by the restore.
  store.SaveMaps();
  store.Add("x", 1, NumberValue(1));
  store.RestoreMaps();
  EXPECT_TRUE(store.rows.empty());
  EXPECT_TRUE(store.valueCounts.empty());
}

TEST(ChunkSupport, InsertedRowsGoAfterRowsOfEqualTimeAndAreCountedAgain) {
  CDataMapStorage store;
  store.Add("x", 5, NumberValue(1));
  RowMap carried;
  carried.emplace(5.0, DataRow{{"x", NumberValue(2)}, {"t", MakeTextValue("A")}});
  carried.emplace(6.0, DataRow{{"x", NumberValue(3)}});
  store.InsertRows(carried);
  // The carried row at time 5 becomes a second row after the existing one instead of merging into
  // it. The value counts rise by the carried values: x 1 + 2 = 3.
  EXPECT_EQ("5:x=1, 5:t=0,x=2, 6:x=3, ", Rows(store.rows));
  EXPECT_EQ(3, store.valueCounts["x"]);
  EXPECT_EQ(1, store.valueCounts["t"]);
  EXPECT_EQ(kTextValue, store.valueTypes["t"]);
  // InsertRows leaves its argument as it was.
  EXPECT_EQ(2u, carried.size());

  CDataMapStorage none;
  none.InsertRows(RowMap());
  EXPECT_TRUE(none.rows.empty());
}

TEST(ChunkSupport, AddRowsFromGoesThroughAddWithTheFlags) {
  RowMap rows;
  rows.emplace(7.0, DataRow{{"b", NumberValue(2, kNumberValue, 1)}, {"a", NumberValue(1)}});
  rows.emplace(7.0, DataRow{{"a", NumberValue(3)}});
  CDataMapStorage store;
  store.roundOff = 1;
  store.Add("c", 7.2, NumberValue(9));  // rounded to 7: the first value of a lands in this row
  // Trace: b=2 and a=1 join the row at 7 that holds c. The second a=3 cannot share that row, so it
  // opens a new row at 7. The flag interpolated on b comes through, and addCount is 4 (c, b, a,
  // a).
  AddRowsFrom(&store, rows);
  EXPECT_EQ("7:a=1,b=2,c=9, 7:a=3, ", Rows(store.rows));
  EXPECT_EQ(1, store.rows.begin()->second.at("b").interpolated);
  EXPECT_EQ(2, store.valueCounts["a"]);
  EXPECT_EQ(4, store.addCount);

  CDataMapStorage empty;
  AddRowsFrom(&empty, RowMap());
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(0, empty.addCount);
}

TEST(ChunkSupport, RemoveVariablesLeavesTheRowsTheirValues) {
  CDataMapStorage store;
  store.Add("x", 1, NumberValue(1));
  store.Add("f", 1, NumberValue(2));
  store.SetFormats({{"f", "%.1lf"}});
  // A name the store never held is ignored.
  store.RemoveVariables({"f", "nothing"});
  EXPECT_EQ((std::map<std::string, int>{{"x", 1}}), store.valueCounts);
  EXPECT_EQ(0u, store.valueTypes.count("f"));
  EXPECT_EQ(0u, store.outputFormats.count("f"));
  // Only the bookkeeping maps lose f, and the rows keep their f values.
  EXPECT_EQ("1:f=2,x=1, ", Rows(store.rows));
}

// A fresh message map per chunk. The seam is shared between calls and carries the table state from
// one chunk to the next.
std::string WriteChunk(CDataMapStorage& store, TableSeam* seam, int chunk) {
  MessageCountMap messages;
  return OutputTableText(store, messages, nullptr, seam, chunk);
}

TEST(ChunkSupport, TheIntervalColumnRunsOnAcrossChunks) {
  // Seconds 2 and 3 in the first chunk, 4 and a new line at 6 in the second: the second chunk
  // starts with the interval from second 3, and the new line restarts it.
  CDataMapStorage store;
  // The flag is a text compared with "true".
  store.showInterval = "true";
  store.lineVariable = "l";
  TableSeam state;
  store.Add("l", 86402, MakeTextValue("A"));
  store.Add("l", 86403, MakeTextValue("A"));
  // The first row of the table has no earlier row, so its interval is 0.0, and the second is one
  // second later.
  EXPECT_EQ("interval(sec)\tl\tdate time\n0.0\tA\t 03/01/80 00:00:02.000\n1.00000\tA\t 03/01/80 00:00:03.000\n",
            WriteChunk(store, &state, 0));
  // Clearing only the rows, while keeping the seam, acts as the start of the next chunk.
  store.rows.clear();
  store.Add("l", 86404, MakeTextValue("A"));
  store.Add("l", 86406, MakeTextValue("B"));
  // Second 4 is measured from second 3 of the previous chunk. The change of line to B restarts the
  // interval at 0.0.
  EXPECT_EQ("1.00000\tA\t 03/01/80 00:00:04.000\n0.0\tB\t 03/01/80 00:00:06.000\n", WriteChunk(store, &state, 1));
}

}  // namespace
