// The smoothing spline and the median at survey sizes, 10^3 to 10^6 values. The spline is one
// banded factorisation, so its time per value (the "per_value" counter) should not grow with n;
// the median's sort grows as n log n.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Median.h"
#include "SmoothingSpline.h"

namespace {

std::vector<double> Noisy(int n)
{
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = 3.0 + 0.001 * i + noise(rng);
    return v;
}

void BM_SmoothingSpline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> x(n), a(n), b(n), c(n), d(n);
    for (int i = 0; i < n; ++i) x[i] = i;
    const std::vector<double> y = Noisy(n);
    for (auto _ : state) {
        SmoothingSpline(n, x.data(), y.data(), 0.001, d.data(), c.data(), b.data(), a.data());
        benchmark::DoNotOptimize(a.data());
    }
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmoothingSpline)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_Median(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> values = Noisy(n);
    std::vector<double> v;
    for (auto _ : state) {
        v = values;
        double m = 0.0;
        Median(v.data(), n, &m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Median)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
