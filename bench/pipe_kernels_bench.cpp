// One evaluation of the pipe kernels at points around a sloping segment: the field, its gradient
// and the by-axis forms with the frame already built, the same with the frame built from the two
// angles each time, and the pipe source's mode-1 and mode-2 values with its frame kept between
// points or rebuilt because the direction changes at every point (as when one pipe is loaded with
// segment after segment). Each runs a fixed 2 million evaluations; the segmented pipe of 30
// segments, whose evaluation loads all of them, a fixed 100 thousand.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "CMagPipe.h"
#include "CMagSegments.h"
#include "PipeKernels.h"

namespace {

const double kDeclination = 0.6, kInclination = 0.2;  // radians
const double kHalfLength = 5.0;
const double kCentre[3] = {1.0, 2.0, 1.5};
const double kField[3] = {0.05, 0.4, 0.915};  // x, y, z
const double kMoment[3] = {3.0, -1.0, 2.0};

// A fixed amount of work per benchmark, so that whole runs of one benchmark can be compared.
const int kIterations = 2000000;

// 1024 points on a 32 x 32 grid 20 m across at the surface.
std::vector<double> Points()
{
    std::vector<double> p;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            p.push_back(-10.0 + 20.0 * i / 31.0);
            p.push_back(-10.0 + 20.0 * j / 31.0);
            p.push_back(0.0);
        }
    return p;
}

struct Frame {
    double R[3][3];
};

Frame FrameFromAngles(double D, double I)
{
    Frame f;
    double u[3] = {std::cos(I) * std::sin(D), std::cos(I) * std::cos(D), std::sin(I)};
    double len;
    BuildPipeFrame(u, f.R, &len);
    return f;
}

template <class Kernel>
void RunOverPoints(benchmark::State& state, Kernel kernel)
{
    const std::vector<double> pts = Points();
    const std::size_t n = pts.size() / 3;
    std::size_t i = 0;
    for (auto _ : state) {
        kernel(&pts[3 * i]);
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PipeField(benchmark::State& state)
{
    const Frame f = FrameFromAngles(kDeclination, kInclination);
    RunOverPoints(state, [&](const double* P) {
        benchmark::DoNotOptimize(PipeField(P, kCentre, kField, kMoment, kHalfLength, f.R));
    });
}
BENCHMARK(BM_PipeField)->Iterations(kIterations);

void BM_PipeFieldGuarded(benchmark::State& state)
{
    const Frame f = FrameFromAngles(kDeclination, kInclination);
    RunOverPoints(state, [&](const double* P) {
        benchmark::DoNotOptimize(PipeFieldGuarded(P, kCentre, kField, kMoment, kHalfLength, f.R));
    });
}
BENCHMARK(BM_PipeFieldGuarded)->Iterations(kIterations);

void BM_PipeFieldGradient(benchmark::State& state)
{
    const Frame f = FrameFromAngles(kDeclination, kInclination);
    double g[3];
    RunOverPoints(state, [&](const double* P) {
        PipeFieldGradient(P, kCentre, kField, kMoment, kHalfLength, f.R, g);
        benchmark::DoNotOptimize(g);
    });
}
BENCHMARK(BM_PipeFieldGradient)->Iterations(kIterations);

void BM_PipeGradientByAxis(benchmark::State& state)
{
    const Frame f = FrameFromAngles(kDeclination, kInclination);
    double g[9];
    RunOverPoints(state, [&](const double* P) {
        PipeGradientByAxis(P, kCentre, kField, kHalfLength, f.R, g);
        benchmark::DoNotOptimize(g);
    });
}
BENCHMARK(BM_PipeGradientByAxis)->Iterations(kIterations);

// The frame from the two angles at every evaluation.
void BM_PipeFieldWithNewFrame(benchmark::State& state)
{
    RunOverPoints(state, [&](const double* P) {
        const Frame f = FrameFromAngles(kDeclination + P[0] * 1e-9, kInclination);
        benchmark::DoNotOptimize(PipeField(P, kCentre, kField, kMoment, kHalfLength, f.R));
    });
}
BENCHMARK(BM_PipeFieldWithNewFrame)->Iterations(kIterations);

void BM_PipeFieldGradientWithNewFrame(benchmark::State& state)
{
    double g[3];
    RunOverPoints(state, [&](const double* P) {
        const Frame f = FrameFromAngles(kDeclination + P[0] * 1e-9, kInclination);
        PipeFieldGradient(P, kCentre, kField, kMoment, kHalfLength, f.R, g);
        benchmark::DoNotOptimize(g);
    });
}
BENCHMARK(BM_PipeFieldGradientWithNewFrame)->Iterations(kIterations);

// The pipe source: arg 0 keeps the direction (frame kept), arg 1 changes it at every point.
void BM_CMagPipeComputeField(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const bool newFrame = state.range(1) != 0;
    CMagPipe pipe(0);
    const double nl[6] = {kCentre[0],  kCentre[1],   kCentre[2],
                          kHalfLength, kDeclination, kInclination};
    for (int k = 0; k < 6; ++k) pipe.SetNonlinearParam(k, 0, nl[k]);
    for (int k = 0; k < 3; ++k) pipe.SetLinearParam(k, 0, kMoment[k]);
    const double context[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    double D = kDeclination;
    RunOverPoints(state, [&](const double* P) {
        if (newFrame) {
            D = (D == kDeclination) ? kDeclination + 1e-6 : kDeclination;
            pipe.SetNonlinearParam(4, 0, D);
        }
        benchmark::DoNotOptimize(pipe.ComputeField(mode, context, P[0], P[1], P[2], 0.0, 0.0, 0.0,
                                                   kField[1], kField[0], kField[2], -1));
    });
}
BENCHMARK(BM_CMagPipeComputeField)->ArgsProduct({{1, 2}, {0, 1}})->Iterations(kIterations);

// A chain of 30 segments; arg 0: no vertex moves between points (every frame kept), 1: one
// vertex moves at every point (two frames built), 2: every vertex moves (thirty built).
void BM_CMagSegmentsComputeField(benchmark::State& state)
{
    const int moved = static_cast<int>(state.range(0));
    CMagSegments chain(0);
    for (int k = 0; k <= 30; ++k) {
        chain.SetNonlinearParam(3 * k, 0, -15.0 + k);
        chain.SetNonlinearParam(3 * k + 1, 0, 0.2 * k);
        chain.SetNonlinearParam(3 * k + 2, 0, 1.5 + 0.01 * k);
    }
    for (int j = 0; j < 90; ++j) chain.SetLinearParam(j, 0, kMoment[j % 3]);
    const double context[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    double bump = 1e-6;
    RunOverPoints(state, [&](const double* P) {
        bump = -bump;
        if (moved == 1) chain.SetNonlinearParam(46, 0, 0.2 * 15 + bump);
        if (moved == 2)
            for (int k = 0; k <= 30; ++k) chain.SetNonlinearParam(3 * k + 1, 0, 0.2 * k + bump);
        benchmark::DoNotOptimize(chain.ComputeField(1, context, P[0], P[1], P[2], 0.0, 0.0, 0.0,
                                                    kField[1], kField[0], kField[2], -1));
    });
}
BENCHMARK(BM_CMagSegmentsComputeField)->Arg(0)->Arg(1)->Arg(2)->Iterations(100000);

}  // namespace
