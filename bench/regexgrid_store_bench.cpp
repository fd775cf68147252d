// Storing records that all share one time (a log without time fields): the whole store of n
// records, for growing n. The time per record stays flat (each record looks at the rows that
// receive it and one more); looking at every row of the time made the whole n * n / 2.
#include <benchmark/benchmark.h>

#include "CDataMapStorage.h"

namespace {

void BM_AddAtOneTime(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DataValue value;
  for (auto _ : state) {
    CDataMapStorage store;
    for (int i = 0; i < n; ++i) {
      value.number = i;
      // Two variables per line, as a log of readings with a counter.
      store.Add("count", 0.0, value);
      store.Add("reading", 0.0, value);
    }
    benchmark::DoNotOptimize(store.rows.size());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddAtOneTime)->RangeMultiplier(2)->Range(10000, 160000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
