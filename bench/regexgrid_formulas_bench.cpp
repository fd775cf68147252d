// Time per row of formulas: plain ones, one long-running legitimate one, and hostile ones that
// the limits of the formula state turn into evaluation failures. Each iteration evaluates one
// formula on one row in a fresh formula state (open, evaluate, close).
#include <string>

#include <benchmark/benchmark.h>

#include "CDataMapStorage.h"
#include "Formulas.h"

namespace {

const char* const kFormulas[] = {
    "x * 2 + sqrt(x)",
    "(function() local s = 0 for i = 1, 100000 do s = s + i % 7 end return s end)()",
    "setmetatable({}, {__gc = function() while true do end end}) and 1",
    "xpcall(error, function() while true do end end)",
    "#string.rep('x', 2^30, 'yy')",
    "(function() local s = string.rep('x', 2^19) local t = {} for i = 1, 1e6 do t[i] = s .. i end end)()",
    "(function() local function f(n) return 1 + f(n + 1) end return f(1) end)()",
    "(function() while true do end end)()",
    "(function() local a, b = string.rep('a', 2^20 - 64), string.rep('a', 2^20 - 65) .. 'a' "
    "local n = 0 while true do if a < b then n = n + 1 end end end)()",
    "(function() local keep = {} for i = 1, 15 do keep[i] = string.rep('k', 2^20 - 100) end "
    "while true do pcall(string.rep, 'x', 2^20 - 100) end end)()",
};

void BM_FormulaPerRow(benchmark::State& state) {
  const std::string expression = kFormulas[state.range(0)];
  state.SetLabel(expression.substr(0, 60));
  for (auto _ : state) {
    CDataMapStorage store;
    DataValue x;
    x.number = 2.0;
    store.Add("x", 1.0, x);
    store.AddFormula("r", expression);
    MessageCountMap messages;
    ComputeFormulas(store, messages);
    benchmark::DoNotOptimize(messages);
  }
}
BENCHMARK(BM_FormulaPerRow)->DenseRange(0, sizeof kFormulas / sizeof kFormulas[0] - 1)->Unit(benchmark::kMillisecond);

}  // namespace
