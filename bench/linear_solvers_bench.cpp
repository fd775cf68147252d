// The linear step at survey sizes (m points, n linear parameters: moments, plane, line backgrounds)
// and the L1 direction fit of a long survey line with outlying fixes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "SolveL1.h"
#include "SolveLinearSvd.h"

namespace
{

void BM_SolveLinearSvd(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::vector<double> A(static_cast<std::size_t>(m) * n);
    std::vector<double> observed(static_cast<std::size_t>(m));
    for (double& v : A)
        v = uni(rng);
    for (double& v : observed)
        v = uni(rng);
    std::vector<double> x(static_cast<std::size_t>(n));
    std::vector<double> fitted(static_cast<std::size_t>(m));
    std::vector<double> errors(static_cast<std::size_t>(n));
    double rms = 0.0;
    double maxAbs = 0.0;
    for (auto _ : state) {
        SolveLinearSvd(m, n, A.data(), observed.data(), x.data(), nullptr, fitted.data(), &rms, &maxAbs,
                       errors.data(), 0);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * m);
}
BENCHMARK(BM_SolveLinearSvd)->Args({1000, 6})->Args({10000, 20})->Args({100000, 8})->Args({20000, 60})
    ->Unit(benchmark::kMillisecond);

void BM_SolveL1Line(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    std::mt19937 rng(2);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<double> A(static_cast<std::size_t>(m) * 2);
    std::vector<double> b(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const double t = 0.2 * i;
        A[2 * i] = t;
        A[2 * i + 1] = 1.0;
        b[i] = 450000.0 + 1.7 * t + noise(rng) + (i % 53 == 0 ? 80.0 : 0.0);
    }
    double x[2];
    char text[kL1TextSize];
    for (auto _ : state) {
        SolveL1(m, 2, A.data(), b.data(), x, nullptr, nullptr, nullptr, nullptr, nullptr, text);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * m);
}
BENCHMARK(BM_SolveL1Line)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
