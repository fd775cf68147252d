// One whole arrayfit run as the program does it (read the table, smooth the depths, the two
// linear steps, the Levenberg-Marquardt step, the target line and the table) on a towed array of
// 10 channels with 10^3, 10^4 and 10^5 records, that is points per channel. The table is made
// once per size from a buried dipole with 0.1 nT of noise and read from a temporary file; the
// outputs go to /dev/null. The iteration reports are silenced (standard error to /dev/null).
//
// Counter: per_point is the run's time over the points (records x channels); the run should be
// linear in the survey, so it should not grow with it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ArrayFitOptions.h"
#include "ArrayFitSequence.h"
#include "ArraySurvey.h"

namespace {

const int kChannels = 10;

void BM_ArrayFit(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    ArraySurveyPlan plan;
    plan.channels = kChannels;
    plan.records = records;
    plan.spacing = 0.5;
    plan.dx = 100.0 / records;  // always a 100 m line
    plan.x0 = -50.0;
    plan.noise = 0.1;
    plan.level = 48000.0;
    ArraySource source;
    source.x = 3.0;
    source.y = 0.4;
    source.z = 9.5;
    source.moment[0] = 6000.0;
    source.moment[1] = -4000.0;
    source.moment[2] = 15000.0;
    FILE* table = std::tmpfile();
    const std::string text = MakeArraySurvey(plan, source);
    std::fwrite(text.data(), 1, text.size(), table);
    FILE* sink = std::fopen("/dev/null", "w");
    std::freopen("/dev/null", "w", stderr);

    ArrayFitOptions options;
    options.channels = kChannels;
    for (auto _ : state) {
        std::rewind(table);
        benchmark::DoNotOptimize(RunArrayFit(options, table, sink, sink, [] {}));
    }
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(records) * kChannels,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::fclose(sink);
    std::fclose(table);
}

}  // namespace

BENCHMARK(BM_ArrayFit)->ArgName("records")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
