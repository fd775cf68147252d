// One whole pipeline fit as sourcefit -Pipe runs it (the 30-segment pipe laid out on a start line,
// linear step, then the Levenberg-Marquardt step with its errors) on 10 survey lines of 10^3 and
// 10^4 points in all, moments as three components (the default) or induced (-Ind).
//
// The survey is the field of a 60 m pipe 2.5 m deep with 0.2 nT of noise; the fit starts 0.5 m
// off across the pipe and 0.5 m too shallow, as from a line drawn on a map, with the pipe's own
// derivatives and the interior vertices held along the pipe. Counters: fev and jev
// are the solver's residual and Jacobian passes over all points, point_eval the whole fit's time
// over (fev + jev) x points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CDNLS1Settings.h"
#include "CLinearFitSettings.h"
#include "CMagDataCollection.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "CMagSegments.h"
#include "NonlinearStep.h"
#include "NumberText.h"
#include "ObservedWithNoise.h"
#include "SolveLinearSvd.h"

namespace {

const int kLines = 10;
const double kLineLength = 80.0;   // metres, east-west
const double kLineSpacing = 2.0;   // metres, north-south
const double kPipeHalfLength = 30.0, kPipeDepth = 2.5;
const double kInclination = 65.6, kDeclination = -12.27, kAzimuth = 90.0;

// The vertices of a straight pipe along x at (y, z), as the pipe-line file lays them out.
std::vector<double> StraightVertices(int segments, double y, double z)
{
    std::vector<double> v;
    for (int i = 0; i <= segments; ++i) {
        v.push_back(-kPipeHalfLength + 2.0 * kPipeHalfLength * i / segments);
        v.push_back(y);
        v.push_back(z);
    }
    return v;
}

struct Survey {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagSegments* pipe = nullptr;

    Survey(int points, int induced)
    {
        const int perLine = points / kLines;
        for (int l = 0; l < kLines; ++l) {
            auto* line = new CMagGradProfile();
            line->Reset(FormatText("L%d", l + 1).c_str());
            line->SetFieldMode(1);
            const double y = (l - 0.5 * (kLines - 1)) * kLineSpacing;
            for (int k = 0; k < perLine; ++k) {
                const double x = -0.5 * kLineLength + kLineLength * k / (perLine - 1);
                line->AddPoint(x, y, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
            }
            collection.Add(line);
            line->FitDirection();
            list.Add(line);
        }
        collection.UpdateBounds();

        // Observed values: the true pipe's field with 0.2 nT of noise.
        pipe = new CMagSegments(induced, CMagSegments::kDefaultSegments);
        const int n = CMagSegments::kDefaultSegments;
        const std::vector<double> truth = StraightVertices(n, 0.0, kPipeDepth);
        pipe->SetNonlinearParams(truth.data(), static_cast<int>(truth.size()), ParamValue);
        std::vector<double> moments;
        for (int i = 0; i < n; ++i) {
            if (induced) {
                moments.push_back(90.0);
            } else {
                moments.push_back(0.0);
                moments.push_back(30.0);
                moments.push_back(80.0);
            }
        }
        pipe->SetLinearParams(moments.data(), static_cast<int>(moments.size()), ParamValue);
        list.Add(pipe);
        CMagFitProblem problem;
        Link(&problem);
        StoreModelWithNoise(problem, collection, 0.2);
    }

    void Link(CMagFitProblem* problem)
    {
        problem->dataCollection = &collection;
        problem->objectList = &list;
        problem->SetEarthField(kInclination, kDeclination, kAzimuth);
    }

    // The start of every fit: the line 0.5 m off at -Z 2, no moments, the interior vertices
    // held along the pipe as sourcefit -Pipe holds them.
    void Restart()
    {
        const std::vector<double> start =
            StraightVertices(CMagSegments::kDefaultSegments, 0.5, kPipeDepth - 0.5);
        for (std::size_t k = 0; k < start.size(); ++k)
            pipe->SetNonlinearParam(static_cast<int>(k), 0, start[k]);
        pipe->HoldAlongChain();
        const std::vector<double> zero(3 * CMagSegments::kDefaultSegments, 0.0);
        pipe->SetLinearParams(zero.data(), static_cast<int>(zero.size()), ParamValue);
    }
};

void BM_PipeFit(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const int induced = static_cast<int>(state.range(1));
    Survey survey(points, induced);
    CMagFitProblem problem;
    survey.Link(&problem);
    CLinearFitSettings linearSettings;
    double passes = 0.0, fev = 0.0, jev = 0.0;
    for (auto _ : state) {
        survey.Restart();
        double linearRms = 0.0;
        problem.FitLinear(SolveLinearSvd, &linearRms, 1, &linearSettings, 0, 1);
        CDNLS1Settings settings;
        settings.IOPT = 3;
        settings.MAXFEV = 10000;
        char message[1024] = "";
        problem.FitNonlinear(RunNonlinearFit, &settings, message, 1);
        double fit = problem.nonlinearRms;
        benchmark::DoNotOptimize(fit);
        fev = settings.NFEV;
        jev = settings.NJEV;
        passes += (fev + jev) * points;
        settings.FreeArrays();
    }
    // The middle vertex: where the fit put the pipe.
    const int mid = 3 * (CMagSegments::kDefaultSegments / 2);
    state.counters["fev"] = fev;
    state.counters["jev"] = jev;
    state.counters["point_eval"] =
        benchmark::Counter(passes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(FormatText("FIT %.3f, middle vertex y %.3f z %.3f", problem.nonlinearRms,
                              survey.pipe->GetNonlinearEntry(mid + 1, ParamValue),
                              survey.pipe->GetNonlinearEntry(mid + 2, ParamValue)));
}

}  // namespace

BENCHMARK(BM_PipeFit)
    ->ArgNames({"points", "induced"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
