// The synthetic grid of sourcefit at 10^6 nodes (1000 x 1000, every 0.05 m): the model of a
// fitted dipole over a plane background evaluated at every node, and the DSAA text written to a
// file, each timed on its own and both together (WriteSyntheticGrid, as the program runs it).
// Counter node_time: the time per node.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "SourceModel.h"
#include "SyntheticGrid.h"

namespace {

const GridGeometry kMillion = {1000, 1000, 150.0, 6200.0, -0.85, 0.05, 0.05};

// One survey line across the grid, a dipole and a plane, as a fit leaves them.
struct FittedModel {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;

    FittedModel()
    {
        auto* line = new CMagGradProfile();
        line->Reset("L1");
        for (int k = 0; k < 100; ++k)
            line->AddPoint(150.0 + 0.5 * k, 6225.0, 0.0, 0.0, -0.85, 0.0, 0.0, 1.0);
        collection.Add(line);
        list.Add(line);
        CMagDipole* dipole = CreateStartDipole(0, 1, 175.0, 6225.0, 3.0);
        const double moment[3] = {-200.0, 300.0, 800.0};
        dipole->SetLinearParams(moment, 3, ParamValue);
        list.Add(dipole);
        CMagObject* plane = CreateBackground(1);
        const double coefficients[3] = {0.3, -0.1, 20.0};  // A, B, D (C is fixed)
        plane->SetLinearParams(coefficients, 3, ParamValue);
        list.Add(plane);
        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(65.6, -12.27, 90.0);
    }
};

void SetNodeTime(benchmark::State& state)
{
    const double nodes = static_cast<double>(kMillion.nx) * kMillion.ny;
    state.counters["node_time"] = benchmark::Counter(
        nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string OutputPath() { return std::string("/tmp/sourcefit_grid_bench.grd"); }

void BM_EvaluateGrid(benchmark::State& state)
{
    FittedModel model;
    for (auto _ : state) {
        GridHandle grid = EvaluateModelOnGrid(&model.problem, kMillion, 1);
        benchmark::DoNotOptimize(grid.get());
    }
    SetNodeTime(state);
}

void BM_WriteGridText(benchmark::State& state)
{
    FittedModel model;
    GridHandle grid = EvaluateModelOnGrid(&model.problem, kMillion, 1);
    for (auto _ : state) {
        FILE* f = std::fopen(OutputPath().c_str(), "w");
        grid->WriteTable(f);
        std::fclose(f);
    }
    std::remove(OutputPath().c_str());
    SetNodeTime(state);
}

void BM_WriteSyntheticGrid(benchmark::State& state)
{
    FittedModel model;
    for (auto _ : state)
        WriteSyntheticGrid(OutputPath().c_str(), &model.problem, 1, stderr, kMillion);
    std::remove(OutputPath().c_str());
    SetNodeTime(state);
}

}  // namespace

BENCHMARK(BM_EvaluateGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGridText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSyntheticGrid)->Unit(benchmark::kMillisecond);
