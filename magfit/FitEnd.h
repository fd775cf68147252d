// FitEnd: what the end code (INFO) of a Levenberg-Marquardt run says about the result, and the
// warning the inversion programs write when the result is not a converged fit.
//
// INFO 1 to 4 end at a convergence test (sum of squares, step size, gradient); 6 to 8 end where
// the tolerances cannot be met in double precision, which is as converged as the run can get.
// INFO 5 ends at the evaluation limit, or after a stop asked by the iteration callback (Ctrl-C);
// INFO 0 means the solver refused its input (fewer points than free parameters, or no
// evaluation allowed) and made no iteration. After 5 and 0 the parameters are where the run
// stopped, or where it started.
#ifndef MAGFIT_FITEND_H
#define MAGFIT_FITEND_H

#include <string>

enum class FitEnd {
    Converged,        // INFO 1 to 4 and 6 to 8
    EvaluationLimit,  // INFO 5 without a stop asked
    Interrupted,      // INFO 5 after a stop asked (Ctrl-C)
    NoIteration       // INFO 0
};

// The end of a run with that INFO; stopAsked tells whether a stop had been asked for.
FitEnd ClassifyFitEnd(int info, bool stopAsked);

// The "Warning: ..." line (with its line end) for a result that is not a converged fit, naming
// why: the evaluation limit (evaluationLimit evaluations, when above 0), the interruption or the
// refused input. what names what was written ("the position written", say). Empty for a
// converged fit.
std::string NonConvergenceWarning(FitEnd end, int evaluationLimit, const char* what);

#endif
