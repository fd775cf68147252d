#include "Formulas.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

DataValue Num(double v) {
  DataValue value;
  value.number = v;
  return value;
}

// The value of name at time t (first row at that time holding it), or -999 when none holds it.
double ValueAt(const CDataMapStorage& store, const std::string& name, double t) {
  auto range = store.rows.equal_range(t);
  for (auto it = range.first; it != range.second; ++it) {
    auto found = it->second.find(name);
    if (found != it->second.end()) return found->second.number;
  }
  return -999;
}

// A store with x = 1, 2, 3 at times 1, 2, 3 and the given formulas.
CDataMapStorage ThreeRows(const std::vector<std::pair<std::string, std::string>>& formulas,
                          const std::string& prelude = "") {
  CDataMapStorage store;
  for (int i = 1; i <= 3; ++i) store.Add("x", i, Num(i));
  for (const auto& f : formulas) store.AddFormula(f.first, f.second);
  store.AppendFormulaPrelude(prelude);
  return store;
}

struct ResultCase {
  const char* expression;
  double expected;  // for x = 2
};

TEST(Formulas, ExpressionResults) {
  const ResultCase cases[] = {
      {"x * 10", 20},
      {"floor(x / 3 + 0.9) + pi - math.pi", 1},  // math entries are globals
      {"log10(100) + sqrt(x * 8)", 6},
      {"'2.5'", 2.5},        // a numeric string converts
      {"nil", 0},            // no number: 0.0, still a success
      {"true", 0},
      {"x, x + 1", 3},       // the last result counts
      {"absent", 0},         // an unknown global is nil
      {"os.time() > 0 and 1 or 0", 1},
      {"bit32.band(x, 3)", 2},
      {"string.len('abc') + #table.concat({'a', 'b'})", 5},
  };
  for (const ResultCase& c : cases) {
    CDataMapStorage store = ThreeRows({{"r", c.expression}});
    MessageCountMap messages{{"stale", 4}};
    EXPECT_EQ(0, ComputeFormulas(store, messages));
    EXPECT_EQ(0u, messages.count("stale")) << c.expression;
    EXPECT_DOUBLE_EQ(c.expected, ValueAt(store, "r", 2)) << c.expression;
    EXPECT_TRUE(messages.empty()) << c.expression;
  }
}

TEST(Formulas, InputsByType) {
  CDataMapStorage store;
  DataValue i;
  i.type = kIntegerValue;
  i.integer = 7;
  store.Add("n", 1, i);
  store.Add("s", 1, MakeTextValue("12"));
  DataValue angle = Num(-90);
  angle.type = kAngle180Value;
  store.Add("a", 1, angle);
  store.Add("x", 2, Num(5));  // n, s and a are absent here
  store.AddFormula("r", "n + s + a + x");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(7 + 0 - 90 + 0, ValueAt(store, "r", 1));
  EXPECT_EQ(5, ValueAt(store, "r", 2));
  EXPECT_EQ(kNumberValue, store.valueTypes["r"]);
  EXPECT_EQ(2, store.valueCounts["r"]);
}

TEST(Formulas, ALaterFormulaSeesEarlierResults) {
  CDataMapStorage store = ThreeRows({{"twice", "x * 2"}, {"more", "twice + 1"}});
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(7, ValueAt(store, "more", 3));
  EXPECT_TRUE(messages.empty());
}

TEST(Formulas, FailuresAreCountedPerFormula) {
  CDataMapStorage store = ThreeRows({{"bad", "x + {}"}, {"half", "x < 2 and {} + 1 or x"}});
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(3, messages["Cannot evaluate variable \"bad\""]);
  EXPECT_EQ(1, messages["Cannot evaluate variable \"half\""]);
  EXPECT_EQ(0u, store.valueCounts.count("bad"));
  EXPECT_EQ(2, store.valueCounts["half"]);
}

TEST(Formulas, ABrokenPreludeFailsEveryEvaluation) {
  CDataMapStorage store = ThreeRows({{"a", "x"}, {"b", "x"}}, "if x then\n");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(3, messages["Cannot evaluate variable \"a\""]);
  EXPECT_EQ(3, messages["Cannot evaluate variable \"b\""]);
  EXPECT_EQ(1u, store.valueCounts.size());
}

TEST(Formulas, PreludeGlobalsPersistAcrossRows) {
  CDataMapStorage store = ThreeRows({{"calls", "n"}}, "n = (n or 0) + 1\n");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(3, ValueAt(store, "calls", 3));
}

TEST(Formulas, RunawayLoopsAreStopped) {
  const char* expressions[] = {
      "(function() while true do end end)()",
      "(function() while true do pcall(function() while true do end end) end end)()",
      "(function() local s = 0 for i = 1, 1e12 do s = s + i end return s end)()",
  };
  for (const char* e : expressions) {
    CDataMapStorage store = ThreeRows({{"r", e}, {"ok", "x"}});
    MessageCountMap messages;
    EXPECT_EQ(0, ComputeFormulas(store, messages));
    EXPECT_EQ(3, messages["Cannot evaluate variable \"r\""]) << e;
    EXPECT_EQ(3, store.valueCounts["ok"]) << e;  // the state stays usable
  }
}

TEST(Formulas, SystemAccessIsRefused) {
  const std::string marker = std::string(SUITE_BINARY_DIR) + "/formula_marker_" + std::to_string(getpid());
  std::remove(marker.c_str());
  const std::string expressions[] = {
      "os.execute('touch " + marker + "')",
      "io.open('" + marker + "', 'w')",
      "require('io')",
      "dofile('" + marker + "')",
      "loadfile('" + marker + "')",
      "package.loadlib('libc.so.6', 'system')",
      "debug.getinfo(1)",
      "os.exit(1)",
      "os.remove('" + marker + "')",
      "os.setlocale('de_DE')",
      "string.dump(print)",
      "assert(load('\\27Lua'))",
      "assert(loadstring('\\27Lua'))",
  };
  for (const std::string& e : expressions) {
    CDataMapStorage store = ThreeRows({{"r", e}});
    MessageCountMap messages;
    ComputeFormulas(store, messages);
    EXPECT_EQ(3, messages["Cannot evaluate variable \"r\""]) << e;
  }
  FILE* f = std::fopen(marker.c_str(), "r");
  EXPECT_EQ(nullptr, f);
  if (f) std::fclose(f);
  // Text chunks still load.
  CDataMapStorage store = ThreeRows({{"r", "load('return 4')() + loadstring('return 1')()"}});
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(5, ValueAt(store, "r", 1));
}

TEST(Formulas, AGlobalsMetatableCannotBreakTheVariableSets) {
  CDataMapStorage store =
      ThreeRows({{"r", "x"}}, "setmetatable(_G, {__newindex = function() error('no') end, __index = function() error('no') end})\n");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(3, ValueAt(store, "r", 3));
  EXPECT_TRUE(messages.empty());
}

TEST(Formulas, RowsSkippedByMainVariableAndCompleteRows) {
  CDataMapStorage store;
  store.Add("mag", 1, Num(10));
  DataValue interpolated = Num(20);
  interpolated.interpolated = 1;
  store.Add("mag", 2, interpolated);
  store.Add("x", 3, Num(1));
  store.Add("x", 1, Num(1));
  store.mainVariable = "mag";
  store.AddFormula("r", "mag + 1");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(11, ValueAt(store, "r", 1));
  EXPECT_EQ(1, store.valueCounts["r"]);

  store.mainVariable.clear();
  store.outputMode = "true";
  store.formulaNames = {"q"};
  store.formulaExpressions = {"1"};
  ComputeFormulas(store, messages);
  // Only the row at 1 holds mag, x and r.
  EXPECT_EQ(1, store.valueCounts["q"]);
  EXPECT_EQ(1, ValueAt(store, "q", 1));
}

TEST(Formulas, TwoRowsAtOneTime) {
  CDataMapStorage store;
  store.Add("x", 5, Num(1));
  store.Add("x", 5, Num(2));
  store.AddFormula("r", "x");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  auto range = store.rows.equal_range(5);
  std::vector<double> r;
  for (auto it = range.first; it != range.second; ++it) r.push_back(it->second.at("r").number);
  EXPECT_EQ((std::vector<double>{1, 1, 2}), r);
}

TEST(Formulas, NoFormulasOpenNothing) {
  CDataMapStorage store = ThreeRows({});
  MessageCountMap messages{{"old", 1}};
  EXPECT_EQ(0, ComputeFormulas(store, messages));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(1u, store.valueCounts.size());
}

TEST(Formulas, EvaluateFormulaDirectly) {
  lua_State* state = OpenFormulaState();
  ASSERT_NE(nullptr, state);
  double result = -1;
  EXPECT_EQ(0, EvaluateFormula(FormulaChunkText("k = 2", "a * k"), {"a"}, {4}, &result, state));
  EXPECT_EQ(8, result);
  EXPECT_EQ(-1, EvaluateFormula(" return (", {"a"}, {4}, &result, state));
  EXPECT_EQ(0.0, result);
  EXPECT_EQ(-1, EvaluateFormula(" return a", {"a", "b"}, {4}, &result, state));
  EXPECT_EQ(0, lua_gettop(state));
  CloseFormulaState(state);
}

}  // namespace
