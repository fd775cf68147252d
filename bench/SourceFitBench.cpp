// One whole dipole fit as sourcefit runs it (start dipole at the centroid, linear step, then the
// Levenberg-Marquardt step with its errors) on 10 survey lines of 10^3, 10^4 and 10^5 points in
// all, for each Jacobian option of -Deriv (1 differences, 2 whole Jacobian, 3 row by row).
//
// Counters: fev and jev are the solver's residual and Jacobian passes over all points (under
// -Deriv 1 the differenced Jacobians count as residual passes); point_eval is the whole fit's
// time (linear step and errors included) over (fev + jev) x points. It should not grow with the
// survey: the fit is linear in the number of points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "CDNLS1Settings.h"
#include "CLinearFitSettings.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "NonlinearStep.h"
#include "NumberText.h"
#include "ObservedWithNoise.h"
#include "SolveLinearSvd.h"
#include "SourceModel.h"

namespace {

const int kLines = 10;
const double kLineLength = 100.0;   // metres, east-west
const double kLineSpacing = 5.0;    // metres, north-south
const double kInclination = 65.6, kDeclination = -12.27, kAzimuth = 90.0;

// The survey and its model: the lines are held by the collection and the list, like sourcefit's.
struct Survey {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagDipole* dipole = nullptr;
    double centroidX = 0.0, centroidY = 0.0;

    explicit Survey(int points)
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
        double cz = 0.0;
        collection.GetCentre(&centroidX, &centroidY, &cz);

        // Observed values: a buried dipole's field with 0.2 nT of noise.
        dipole = CreateStartDipole(0, 1, 3.0, -4.0, 4.5);
        const double moment[3] = {-200.0, 300.0, 800.0};  // y, x, z components, cgs x 0.1
        dipole->SetLinearParams(moment, 3, ParamValue);
        list.Add(dipole);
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

    // The start of every fit: the dipole 4 m deep under the centroid (-Z 4), no moment.
    void Restart()
    {
        const double position[3] = {centroidX, centroidY, 4.0};
        const double zero[3] = {0.0, 0.0, 0.0};
        dipole->SetNonlinearParams(position, 3, ParamValue);
        dipole->SetLinearParams(zero, 3, ParamValue);
    }
};

void BM_DipoleFit(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const int deriv = static_cast<int>(state.range(1));
    Survey survey(points);
    CMagFitProblem problem;
    survey.Link(&problem);
    CLinearFitSettings linearSettings;
    double passes = 0.0, fev = 0.0, jev = 0.0;
    for (auto _ : state) {
        survey.Restart();
        double linearRms = 0.0;
        problem.FitLinear(SolveLinearSvd, &linearRms, 1, &linearSettings, 0, 1);
        CDNLS1Settings settings;
        settings.IOPT = deriv;
        settings.MAXFEV = 10000;
        char message[1024] = "";
        problem.FitNonlinear(RunNonlinearFit, &settings, message, 1);
        // A copy: DoNotOptimize on the member itself has been seen to corrupt it under GCC.
        double fit = problem.nonlinearRms;
        benchmark::DoNotOptimize(fit);
        fev = settings.NFEV;
        jev = settings.NJEV;
        passes += (fev + jev) * points;
        settings.FreeArrays();
    }
    state.counters["fev"] = fev;
    state.counters["jev"] = jev;
    state.counters["point_eval"] =
        benchmark::Counter(passes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(FormatText("FIT %.3f at %.2f %.2f %.2f", problem.nonlinearRms,
                              survey.dipole->GetNonlinearEntry(0, ParamValue),
                              survey.dipole->GetNonlinearEntry(1, ParamValue),
                              survey.dipole->GetNonlinearEntry(2, ParamValue)));
}

}  // namespace

BENCHMARK(BM_DipoleFit)
    ->ArgNames({"points", "deriv"})
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
