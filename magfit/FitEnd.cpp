/*
 * Turns a solver end code, together with whether a stop had been asked, into a FitEnd, and turns a
 * FitEnd that is not a converged fit into the warning line the inversion programs write.
 */
#include "FitEnd.h"

#include "NumberText.h"

FitEnd ClassifyFitEnd(int info, bool stopAsked)
{
    if (info == 0) return FitEnd::NoIteration;
    // INFO 5 covers both the evaluation limit and a stop asked by the callback (FitFcn sets MAXFEV
    // to 0 for that), so only stopAsked tells them apart.
    if (info == 5) return stopAsked ? FitEnd::Interrupted : FitEnd::EvaluationLimit;
    // Every other code counts as converged, codes outside 0 to 8 included.
    return FitEnd::Converged;
}

std::string NonConvergenceWarning(FitEnd end, int evaluationLimit, const char* what)
{
    switch (end) {
    case FitEnd::EvaluationLimit:
        if (evaluationLimit > 0)
            return FormatText("Warning: the fit stopped at its evaluation limit of %d evaluations: "
                              "%s is not a converged fit\n",
                              evaluationLimit, what);
        return FormatText("Warning: the fit stopped at its evaluation limit: %s is not "
                          "a converged fit\n",
                          what);
    case FitEnd::Interrupted:
        return FormatText("Warning: the fit was interrupted by Ctrl-C: %s is not a "
                          "converged fit\n",
                          what);
    case FitEnd::NoIteration:
        return FormatText("Warning: the solver made no iteration (fewer points than free "
                          "parameters, or no evaluation allowed): %s is not a converged fit\n",
                          what);
    default:
        return std::string();
    }
}
