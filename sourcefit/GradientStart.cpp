#include "GradientStart.h"

#include <cmath>

#include "CLinearFitSettings.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "SolveLinearSvd.h"
#include "SourceModel.h"

bool NeedsGradientStart(int fieldMode) { return fieldMode == 4 || fieldMode == 5; }

int FitGradientStart(CMagFitProblem& problem, CMagDipole* dipole, double* rms)
{
    if (!dipole || dipole->IsLinearFixed(0)) return 0;
    const bool induced = dipole->IsInducedOnly() != 0;
    if (!induced && (dipole->IsLinearFixed(1) || dipole->IsLinearFixed(2))) return 0;

    // With Jt = 1 the derivative of either mode with respect to Jt is the value of a unit moment
    // along the field, so the linear step below fits the model itself, not a linearisation.
    dipole->SetInducedOnly(1);
    dipole->SetLinearParam(0, 0, 1.0);
    CLinearFitSettings settings;
    double linearRms = 0.0;
    const int solved = problem.FitLinear(SolveLinearSvd, &linearRms, 1, &settings, 0, 1);
    double jt[1] = {1.0}, jtError[1] = {0.0};
    dipole->GetLinearParams(jt, 1, ParamValue);
    dipole->GetLinearParams(jtError, 1, ParamError);
    if (!induced) dipole->SetInducedOnly(0);
    if (!solved) return 0;

    // A negative size gives the same values as its positive: keep the positive one.
    const double size = std::fabs(jt[0]);
    if (induced) {
        const double value[1] = {size};
        dipole->SetLinearParams(value, 1, ParamValue);
    } else {
        double f[3] = {0.0, 0.0, 0.0};
        problem.GetFieldDirection(&f[0], &f[1], &f[2], nullptr);
        // The moment entries come in the field vector's order (along y first), as f does.
        double moment[3], errors[3];
        for (int k = 0; k < 3; ++k) {
            moment[k] = size * f[k];
            errors[k] = jtError[0] * std::fabs(f[k]);
        }
        dipole->SetLinearParams(moment, 3, ParamValue);
        dipole->SetLinearParams(errors, 3, ParamError);
    }
    problem.StoreModel(0, 0);
    if (rms) *rms = ResidualRmsNow(problem, false);
    return 1;
}
