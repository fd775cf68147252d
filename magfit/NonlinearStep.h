// The nonlinear step: all free parameters of a fit problem at once by the Levenberg-Marquardt
// solver DNLS1, then their errors and correlations from the covariance routine DCOV.
//
// RunNonlinearFit is the runner of CMagFitProblem::FitNonlinear: it sizes the work arrays of a
// CDNLS1Settings record, chooses the Jacobian option and calls RunDNLS1, which runs DNLS1 with
// FitFcn as its residual function. At every iteration report FitFcn hands the problem's
// iteration callback the report count and the RMS residual; a non-zero answer sets the running
// solver's evaluation limit to 0, so that it ends at its next termination test.
#ifndef MAGFIT_NONLINEARSTEP_H
#define MAGFIT_NONLINEARSTEP_H

#include <string>
#include <vector>

#include "CDNLS1Settings.h"
#include "CFitProblem.h"

// What DNLS1 passes through to FitFcn as its user pointer. lastX is the parameter vector FitFcn
// last handed to the problem: a call with the same X (every row of one Jacobian under IOPT 3)
// does not set the parameters again. Only FitFcn may set the problem's parameters while a
// context is in use.
struct FitFcnContext {
    CDNLS1Settings* settings;
    CFitProblem* problem;
    std::vector<double> lastX = {};
};

// The runner: m points, n parameters; x holds the start and receives the solution. upper and
// lower are accepted and not used (the fit has no bounds). Returns a malloc'd block of the m
// model values after the fit (free it with free), or null when problem is null, memory runs out
// or DNLS1 refused its input (INFO 0; the message is written and x holds X then, but nothing is
// meant to be stored). settings may be null: a record of its own then lives for this call.
double* RunNonlinearFit(CDNLS1Settings* settings, CFitProblem* problem, int m, int n, double* x,
                        const double* upper, const double* lower, double* rms, double* errors,
                        double* maxAbs, char* message);

// One DNLS1 run on the record's arrays (M points, N parameters), defaults put in for the fields
// that ask for them, then the errors (errors[0..N-1]) and the correlation matrix (in FJAC, leading
// dimension N under IOPT 3, M otherwise). message, when given, receives the text of INFO; it must
// hold 256 characters. rms is ComputeResidualRms of the final residuals, maxAbs their largest
// absolute value.
//
// After INFO 0 (nothing was fitted) rms and maxAbs come from the residuals at the current
// parameters, evaluated once, and every error is 0. A parameter whose Jacobian column is zero
// (the data do not depend on it) gets error 0, and the others the covariance of the problem
// without those columns; when that is still singular, every error is 0. Errors are never NaN.
// Correlations involving a zero error are 0 off the diagonal; the diagonal is 1.
//
// Returns 0 when settings or problem is null, -1 when the record has no arrays, else 1.
int RunDNLS1(CDNLS1Settings* settings, CFitProblem* problem, double* x, double* rms,
             double* errors, double* maxAbs, char* message);

// The residual function of DNLS1 and DCOV; user is a FitFcnContext. Every call first sets the
// problem's parameters to X, unless they were last set to that same X. IFLAG 1: FVEC := observed - model; 2: FJAC := the M x N Jacobian of
// the residuals (leading dimension M); 3: FJAC := row *LDFJAC (1-based) of it, N values; 0: the
// iteration report (see above). Returns 1.
int FitFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
           void* user);

// sqrt(sum r_i^2 / (m - n)): the residual RMS with the fit's degrees of freedom. With no degrees
// of freedom left (m <= n) the plain RMS sqrt(sum r_i^2 / m); 0.0 when m <= 0.
double ComputeResidualRms(const double* r, int m, int n);

// The text that describes DNLS1's result code info, with the tolerances it names.
std::string DNLS1InfoText(int info, double ftol, double xtol, double gtol);

#endif
