#include <gtest/gtest.h>

#include <map>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "DataRow.h"
#include "StoreTestValues.h"

namespace {

// One value as text, every field shown: equal texts mean equal values.
std::string Show(const DataValue& v) {
  return std::to_string(v.type) + "/" + std::to_string(v.interpolated) + "/" + std::to_string(v.number) + "/" +
         std::to_string(v.integer) + "/" + v.text;
}

// A row as "name=value;" in its iteration order.
std::string Show(const DataRow& row) {
  std::string out;
  for (const auto& entry : row) out += entry.first + "=" + Show(entry.second) + ";";
  return out;
}

std::string Show(const std::map<std::string, DataValue>& row) {
  std::string out;
  for (const auto& entry : row) out += entry.first + "=" + Show(entry.second) + ";";
  return out;
}

}  // namespace

// The row behaves as the ordered map it replaces, checked against std::map over random edits with
// names that share long prefixes, differ only in case or in bytes above 127, or are empty.
TEST(DataRow, BehavesAsAnOrderedMapOfNames) {
  const std::vector<std::string> names = {"",          "a",         "B",         "b",        "lat",
                                          "latdeg",    "lat_deg",   "long_name_one", "long_name_two",
                                          "long_name", "\xc3\xa9t\xc3\xa9", "zz", "Z"};
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto someValue = [&]() {
    switch (pick(3)) {
      case 0:
        return NumberValue(pick(1000) / 8.0, pick(2) ? kNumberValue : kAngle360Value);
      case 1:
        return IntegerValue(static_cast<int>(pick(1000)) - 500);
      default:
        return MakeTextValue(pick(4) == 0 ? "" : "line " + std::to_string(pick(5)));
    }
  };
  for (int round = 0; round < 40; ++round) {
    DataRow row;
    std::map<std::string, DataValue> oracle;
    for (int step = 0; step < 60; ++step) {
      const std::string& name = names[pick(names.size())];
      DataValue value = someValue();
      value.interpolated = static_cast<int>(pick(2));
      switch (pick(5)) {
        case 0: {
          auto got = row.emplace(name, value);
          auto want = oracle.emplace(name, value);
          ASSERT_EQ(want.second, got.second);
          EXPECT_EQ(got.first->first, name);
          break;
        }
        case 1:
          row[name] = value;
          oracle[name] = value;
          break;
        case 2:
          ASSERT_EQ(oracle.erase(name), row.erase(name));
          break;
        case 3:
          row.insert_or_assign(name, value);
          oracle.insert_or_assign(name, value);
          break;
        default:
          ASSERT_EQ(oracle.count(name), row.count(name));
          if (oracle.count(name) != 0) {
            EXPECT_EQ(Show(oracle.at(name)), Show(DataValue(row.find(name)->second)));
          }
          break;
      }
      ASSERT_EQ(oracle.size(), row.size());
      ASSERT_EQ(Show(oracle), Show(row)) << "round " << round << " step " << step;
    }
    DataRow copy(row);
    DataRow assigned;
    assigned = copy;
    DataRow moved(std::move(copy));
    EXPECT_EQ(Show(oracle), Show(assigned));
    EXPECT_EQ(Show(oracle), Show(moved));
    EXPECT_TRUE(assigned == row);
  }
}

TEST(DataRow, ViewsOfAMutableRowWriteThroughFieldByField) {
  DataRow row{{"x", NumberValue(1.5)}, {"line", MakeTextValue("L1")}, {"n", IntegerValue(3)}};
  row["x"].number = -5;
  row["x"].type = kAngle180Value;  // same payload: the number stays
  row["n"].integer = 4;
  row["line"].text = std::string("L2");
  row.find("x")->second.interpolated = 1;
  EXPECT_EQ("line=2/0/0.000000/0/L2;n=1/0/0.000000/4/;x=3/1/-5.000000/0/;", Show(row));

  // A field the type does not use is not kept, and a new type starts from an empty payload.
  row["n"].number = 9;
  row["x"].type = kTextValue;
  EXPECT_EQ("line=2/0/0.000000/0/L2;n=1/0/0.000000/4/;x=2/1/0.000000/0/;", Show(row));

  for (auto& value : row) value.second.interpolated = 0;
  for (const auto& value : row) EXPECT_EQ(0, value.second.interpolated) << value.first;

  // Assigning one view to another copies the value, not the view.
  DataRow other{{"y", IntegerValue(8)}};
  row["copied"] = other["y"];
  other["y"].integer = 9;
  EXPECT_EQ(8, row.at("copied").integer);

  // Values move between rows as pairs, items or structured bindings.
  DataRow moved;
  for (auto& [name, value] : other) moved.emplace(name + "2", value);
  moved.insert({"p", IntegerValue(1)});
  moved.insert(*row.find("line"));
  moved.emplace(std::make_pair(std::string("q"), NumberValue(2)));
  EXPECT_EQ("line=2/0/0.000000/0/L2;p=1/0/0.000000/1/;q=0/0/2.000000/0/;y2=1/0/0.000000/9/;", Show(moved));
  EXPECT_THROW(row.at("missing"), std::out_of_range);
}

TEST(DataRow, EqualTextsAreHeldOnceAndOutliveTheRowTheyCameFrom) {
  std::string longText(200, 'q');
  DataRow* first = new DataRow{{"t", MakeTextValue(longText)}};
  DataRow second{{"t", MakeTextValue(longText)}};
  EXPECT_EQ(&static_cast<const std::string&>(first->find("t")->second.text),
            &static_cast<const std::string&>(second.find("t")->second.text));
  DataRow copy(*first);
  delete first;
  second.erase("t");
  EXPECT_EQ(longText, copy.at("t").text);
}

// Rows keep their values in blocks of their own: a row map from a pool copies into a map of the
// default resource and stays whole when the pool is released.
TEST(DataRow, RowsOfAPooledMapCopyOutOfThePool) {
  RowMap copy;
  {
    std::pmr::unsynchronized_pool_resource pool;
    RowMap rows(&pool);
    for (int t = 0; t < 100; ++t) {
      auto row = rows.emplace(t, DataRow());
      for (int k = 0; k < 10; ++k) row->second.emplace("v" + std::to_string(k), IntegerValue(t * k));
    }
    copy = rows;
    rows.clear();
    pool.release();
  }
  ASSERT_EQ(100u, copy.size());
  EXPECT_EQ(99 * 9, copy.rbegin()->second.at("v9").integer);
  EXPECT_EQ("v0", copy.begin()->second.begin()->first);
}
