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

// A store with x = 1, 2, 3 at times 1, 2, 3 (or fewer rows) and the given formulas.
CDataMapStorage ThreeRows(const std::vector<std::pair<std::string, std::string>>& formulas,
                          const std::string& prelude = "", int rows = 3) {
  CDataMapStorage store;
  for (int i = 1; i <= rows; ++i) store.Add("x", i, Num(i));
  for (const auto& f : formulas) store.AddFormula(f.first, f.second);
  store.AppendFormulaPrelude(prelude);
  return store;
}

struct ResultCase {
  const char* expression;
  double expected;  // for x = 2
  bool number;      // false: a result that is no number, counted with its own message
};

TEST(Formulas, ExpressionResults) {
  const ResultCase cases[] = {
      {"x * 10", 20, true},
      {"floor(x / 3 + 0.9) + pi - math.pi", 1, true},  // math entries are globals
      {"log10(100) + sqrt(x * 8)", 6, true},
      {"'2.5'", 2.5, true},  // a numeric string converts
      {"nil", 0, false},     // no number: 0.0 stored, and counted
      {"true", 0, false},
      {"{}", 0, false},
      {"'abc'", 0, false},
      {"x, x + 1", 3, true},  // the last result counts
      {"x + 1, nil", 0, false},
      {"absent", 0, false},  // an unknown global is nil
      {"os.time() > 0 and 1 or 0", 1, true},
      {"bit32.band(x, 3)", 2, true},
      {"string.len('abc') + #table.concat({'a', 'b'})", 5, true},
  };
  for (const ResultCase& c : cases) {
    CDataMapStorage store = ThreeRows({{"r", c.expression}});
    MessageCountMap messages{{"stale", 4}};
    EXPECT_EQ(0, ComputeFormulas(store, messages));
    EXPECT_EQ(0u, messages.count("stale")) << c.expression;
    EXPECT_DOUBLE_EQ(c.expected, ValueAt(store, "r", 2)) << c.expression;
    EXPECT_EQ(3, store.valueCounts["r"]) << c.expression;
    if (c.number) {
      EXPECT_TRUE(messages.empty()) << c.expression;
    } else {
      EXPECT_EQ((MessageCountMap{{"Variable \"r\" gave no number, 0 stored", 3}}), messages) << c.expression;
    }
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
      "coroutine.wrap(function() end)",
      "getmetatable('').__index.dump(print)",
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

TEST(Formulas, CompleteRowsOnlyCountTheColumnsOfBeforeThePass) {
  // More rows than one batch evaluates: the results of the first batches are already in their
  // rows when the later ones are judged, and must not change which rows count as complete.
  CDataMapStorage store;
  for (int i = 0; i < 1000; ++i) {
    store.Add("x", i, Num(i));
    if (i % 7 != 0) store.Add("y", i, Num(1));
  }
  store.outputMode = "true";
  store.AddFormula("r", "x + y");
  store.AddFormula("s", "r * 2");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  int withR = 0;
  int withS = 0;
  for (const auto& row : store.rows) {
    const bool complete = row.second.count("y") != 0;
    EXPECT_EQ(complete, row.second.count("r") != 0) << row.first;
    EXPECT_EQ(complete, row.second.count("s") != 0) << row.first;
    withR += row.second.count("r") != 0;
    withS += row.second.count("s") != 0;
  }
  EXPECT_EQ(857, withR);
  EXPECT_EQ(857, withS);
  EXPECT_EQ(857, store.valueCounts["r"]);
}

TEST(Formulas, RowsSharingATimeEachGetTheirOwnResult) {
  CDataMapStorage store;
  store.Add("x", 5, Num(1));
  store.Add("x", 5, Num(2));
  store.Add("x", 5, Num(3));
  store.Add("x", 6, Num(4));
  store.AddFormula("r", "x * 10");
  store.AddFormula("r2", "r + 1");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  std::vector<std::vector<double>> rows;
  for (const auto& row : store.rows)
    rows.push_back({row.first, row.second.at("x").number, row.second.at("r").number, row.second.at("r2").number});
  EXPECT_EQ((std::vector<std::vector<double>>{{5, 1, 10, 11}, {5, 2, 20, 21}, {5, 3, 30, 31}, {6, 4, 40, 41}}), rows);
  EXPECT_EQ(4, store.valueCounts["r"]);
  EXPECT_TRUE(messages.empty());
}

TEST(Formulas, AResultNamedLikeAVariableReplacesItInItsRow) {
  CDataMapStorage store = ThreeRows({{"x", "x * 2"}});
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_EQ(3u, store.rows.size());
  EXPECT_EQ(6, ValueAt(store, "x", 3));
}

// Formulas that would hang the host or exhaust its memory on a single row without the limits.
// Each must fail on every row (and end), while a plain formula in the same state still works.
TEST(Formulas, HostileFormulasFailWithinTheLimits) {
  const std::string expressions[] = {
      // A finalizer runs inside the collector and at the close of the state, where no hook fires.
      "setmetatable({}, {__gc = function() while true do end end}) and 1",
      // The message handler of xpcall runs inside the error.
      "xpcall(error, function() while true do end end)",
      "select(2, xpcall(error, function() local s = 0 while true do s = s + 1 end end)) + 1",
      // Backtracking inside the pattern matcher.
      "string.rep('a', 30000):find('.-.-.-.-.-.-.-b')",
      "string.match(string.rep('a', 3000), '(.-)(.-)(.-)b')",
      "#string.gsub(string.rep('x', 100000), 'x', string.rep('y', 10000))",
      // Gigabytes in one call.
      "#string.rep('x', 2^30, 'yy')",
      "#table.concat({string.rep('x', 2^19), string.rep('x', 2^19), string.rep('x', 2^19)})",
      "(function() local s = string.rep('x', 2^19) local t = {} for i = 1, 1e6 do t[i] = s .. i end end)()",
      // Deep non-tail recursion.
      "(function() local function f(n) return 1 + f(n + 1) end return f(1) end)()",
      // A length of 2^30 (from __len): the element moves of insert and remove.
      "table.insert(setmetatable({}, {__len = function() return 2^30 end}), 1, 0)",
      "table.remove(setmetatable({}, {__len = function() return 2^30 end}), 1)",
      // Instructions on megabyte strings: the processor-time limit.
      "(function() local a, b = string.rep('a', 2^20 - 64), string.rep('a', 2^20 - 65) .. 'a' "
      "local n = 0 while true do if a < b then n = n + 1 end end end)()",
      // Memory errors caught by pcall in a loop while the budget is nearly used up.
      "(function() local keep = {} for i = 1, 15 do keep[i] = string.rep('k', 2^20 - 100) end "
      "while true do pcall(string.rep, 'x', 2^20 - 100) end end)()",
      // The parser working in C between short calls of a reader function.
      "load(function() return string.rep(' ', 2^19) end)()",
      "collectgarbage('collect')",
      "coroutine.create(print)",
  };
  for (const std::string& e : expressions) {
    // Two rows: the second shows that the state is still usable after the first failure.
    CDataMapStorage store = ThreeRows({{"r", e}, {"ok", "x + 1"}}, "", 2);
    MessageCountMap messages;
    EXPECT_EQ(0, ComputeFormulas(store, messages)) << e;
    EXPECT_EQ((MessageCountMap{{"Cannot evaluate variable \"r\"", 2}}), messages) << e;
    EXPECT_EQ(0u, store.valueCounts.count("r")) << e;
    EXPECT_EQ(2, store.valueCounts["ok"]) << e;
    EXPECT_EQ(3, ValueAt(store, "ok", 2)) << e;
  }
}

TEST(Formulas, TheWrappedLibraryFunctionsStillWork) {
  const ResultCase cases[] = {
      {"(function() local t = {3, 1, 2} table.sort(t) return t[1] * 100 + t[2] * 10 + t[3] end)()", 123, true},
      {"(function() local t = {3, 1, 2} table.sort(t, function(a, b) return a > b end) return t[1] end)()", 3, true},
      {"(function() local t = {1, 2} table.insert(t, 1, 0) table.insert(t, 9) return #t * 10 + t[1] end)()", 40,
       true},
      {"(function() local t = {5, 6, 7} return table.remove(t, 1) * 10 + table.remove(t) end)()", 57, true},
      {"#string.rep('ab', 3, ',')", 8, true},
      {"#string.rep('', 2^40)", 0, true},
      {"#string.rep('x', 0)", 0, true},
      {"select(2, xpcall(function(a) return a * x end, print, 21))", 42, true},
      {"select(2, xpcall(function() error({7}) end, function(m) return m[1] end))", 7, true},
      {"setmetatable({}, {__index = function() return x end}).anything", 2, true},
      {"#string.rep('x', 2^20 - 64)", 1048512, true},
      {"os.date('!%Y', 0) + select('#', 1, 2) + tonumber(tostring(x))", 1974, true},
      {"pcall(error) and 1 or 5", 5, true},
  };
  for (const ResultCase& c : cases) {
    CDataMapStorage store = ThreeRows({{"r", c.expression}});
    MessageCountMap messages;
    ComputeFormulas(store, messages);
    EXPECT_TRUE(messages.empty()) << c.expression;
    EXPECT_DOUBLE_EQ(c.expected, ValueAt(store, "r", 2)) << c.expression;
  }
}

TEST(Formulas, AFinalizerOnAnExistingMetatableIsNeverRun) {
  // Adding __gc after setmetatable does not mark the table for finalization (Lua 5.2), so closing
  // the state runs nothing.
  CDataMapStorage store = ThreeRows({{"r", "x"}},
                                    "mt = mt or {} keep = keep or setmetatable({}, mt) "
                                    "mt.__gc = function() while true do end end\n");
  MessageCountMap messages;
  ComputeFormulas(store, messages);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(3, ValueAt(store, "r", 3));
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

TEST(Formulas, ARunWithPreparedNamesUsesTheLastNameList) {
  CFormulaState formulas;
  ASSERT_TRUE(formulas.Ok());
  const int handle = formulas.Compile(FormulaChunkText("", "a - b"));
  double result = -1;
  EXPECT_EQ(-1, formulas.RunPrepared(handle, {}, &result));  // no names prepared yet
  ASSERT_TRUE(formulas.PrepareNames({"a", "b"}));
  EXPECT_EQ(0, formulas.RunPrepared(handle, {5, 2}, &result));
  EXPECT_EQ(3, result);
  EXPECT_EQ(-1, formulas.RunPrepared(handle, {5}, &result));
  EXPECT_EQ(0.0, result);
  ASSERT_TRUE(formulas.PrepareNames({"b", "a"}));
  EXPECT_EQ(0, formulas.RunPrepared(handle, {5, 2}, &result));
  EXPECT_EQ(-3, result);
  EXPECT_EQ(0, formulas.Run(handle, {"a", "b"}, {7, 1}, &result));
  EXPECT_EQ(6, result);
  EXPECT_EQ(0, lua_gettop(formulas.State()));
}

TEST(Formulas, RowsInOneCallMatchRowsOneByOne) {
  // Prelude and expression pairs: state kept across rows, failures on some rows, results that
  // are no number, a variable overwritten by the chunk, and a chunk that does not compile.
  const std::pair<const char*, const char*> chunks[] = {
      {"", "a * 2 + b"},
      {"n = (n or 0) + 1", "n + a"},
      {"if a > 3 and a < 6 then error('no') end", "a"},
      {"", "a > 2"},
      {"", "'2.5'"},
      {"local c = a a = 100", "c + a + b"},
      {"", "(function() while true do end end)()"},
      {"", "("},
  };
  const std::vector<std::string> names = {"a", "b"};
  std::vector<double> values;
  for (int r = 0; r < 9; ++r) {
    values.push_back(r);
    values.push_back(0.5 * r);
  }
  for (const auto& chunk : chunks) {
    const std::string text = FormulaChunkText(chunk.first, chunk.second);
    CFormulaState byRow;
    CFormulaState inOneCall;
    ASSERT_TRUE(byRow.Ok() && inOneCall.Ok());
    const int rowHandle = byRow.Compile(text);
    const int callHandle = inOneCall.Compile(text);
    ASSERT_TRUE(byRow.PrepareNames(names) && inOneCall.PrepareNames(names));
    std::vector<double> results;
    std::vector<signed char> outcomes;
    inOneCall.RunPreparedRows(callHandle, values, 9, &results, &outcomes);
    ASSERT_EQ(9u, results.size());
    ASSERT_EQ(9u, outcomes.size());
    for (int r = 0; r < 9; ++r) {
      double expected = -1;
      bool isNumber = false;
      const int status = byRow.RunPrepared(rowHandle, {values[2 * r], values[2 * r + 1]}, &expected, &isNumber);
      EXPECT_EQ(status != 0 ? -1 : isNumber ? 1 : 0, outcomes[r]) << text << " row " << r;
      EXPECT_EQ(expected, results[r]) << text << " row " << r;
    }
    // The globals a chunk keeps are the same afterwards.
    double kept = 0;
    double expectedKept = 0;
    ASSERT_EQ(0, inOneCall.RunPrepared(inOneCall.Compile(" return n"), {0, 0}, &kept));
    ASSERT_EQ(0, byRow.RunPrepared(byRow.Compile(" return n"), {0, 0}, &expectedKept));
    EXPECT_EQ(expectedKept, kept);
    EXPECT_EQ(0, lua_gettop(inOneCall.State()));
  }
  // Inputs that do not fit the prepared names fail every row.
  CFormulaState formulas;
  const int handle = formulas.Compile(FormulaChunkText("", "a"));
  ASSERT_TRUE(formulas.PrepareNames(names));
  std::vector<double> results;
  std::vector<signed char> outcomes;
  formulas.RunPreparedRows(handle, {1, 2, 3}, 2, &results, &outcomes);
  EXPECT_EQ(std::vector<signed char>(2, -1), outcomes);
}

}  // namespace
