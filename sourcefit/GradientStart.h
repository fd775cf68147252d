// The start of a fit to absolute gradients (field modes 4 and 5).
//
// An absolute gradient grows with the size of the moment but is not linear in its components: a
// linear step on the moment vector from a zero moment (and, in mode 5, with values at unit
// moments standing in for derivatives) gives a start from which the fit falls into false minima.
// Along one fixed direction, though, the value is proportional to the moment's size. This start
// takes the direction of the Earth's field (an induced moment), fits its size and the background
// by linear least squares, which is exact there, and hands the dipole that moment.
#ifndef SOURCEFIT_GRADIENTSTART_H
#define SOURCEFIT_GRADIENTSTART_H

#include <cstdio>

#include "FitEnd.h"

class CMagDataCollection;
class CMagDipole;
class CMagFitProblem;

// True for the field modes whose values are absolute gradients (4 and 5).
bool NeedsGradientStart(int fieldMode);

// The linear step of an absolute-gradient fit: the moment along the Earth's field (its size
// taken positive, since the values do not change sign with it) and the background, stored in the
// objects and as the tables' computed values. Returns 1 with *rms the RMS of the residuals at
// the start, or 0 (nothing changed) when the step could not run, for example when the moment is
// fixed.
int FitGradientStart(CMagFitProblem& problem, CMagDipole* dipole, double* rms);

// How the fit from several starts is to run: the field mode (4 or 5), the separation of mode 5,
// the first start (the centroid at the -Z depth), the derivative option and the evaluation limit
// (above 0: for all starts together).
struct GradientStartPlan {
    int fieldMode = 4;
    double separation = 1.0;
    double first[3] = {0.0, 0.0, 0.0};
    int derivativeOption = 3;
    int evaluationLimit = 10000;
};

// The linear and the nonlinear step of an absolute-gradient fit, run from several starts, the
// lowest misfit kept. An absolute gradient has false minima a single start falls into; the first
// start is the plan's, and its texts are those of a single fit ("Linear fit", the iteration
// reports, the solver's closing text); the further starts lie under the largest observed value
// (over a dipole the absolute gradient peaks nearly above it) at depths below the shallowest
// sensor spread over the survey's scale, and run without iteration reports. Standard error then
// gets one line per start and the one kept, and a warning for every start that ended apart from
// the kept fit by more than their errors at a misfit as low. A start replaces the kept fit only
// when its misfit is lower. In mode 5 the data's own mode runs once for each end the further
// starts' absolute-gradient first runs reach, and a kept fit less than 2.5 separations below the
// shallowest sensor gets four more starts at its position, fitted in mode 5 alone. The fit ends
// as the kept start's run ended; Ctrl-C or a used-up limit leave the further starts out.
// *linearRms gets the first start's linear RMS.
FitEnd FitFromGradientStarts(CMagFitProblem& problem, CMagDataCollection* collection,
                             CMagDipole* dipole, const GradientStartPlan& plan, FILE* messages,
                             double* linearRms);

#endif
