#include "DCKDER.h"

#include <cmath>

#include "D1MACH.h"

namespace {

// Changes smaller than this many machine epsilons of the residual are too small to check.
const double kNoiseFactor = 100.0;

} // namespace

int DCKDER(const int* M, const int* N, const double* X, const double* FVEC, const double* FJAC,
           const int* LDFJAC, double* XP, const double* FVECP, const int* MODE, double* ERR)
{
    const int four = 4;
    const double epsmch = D1MACH(&four);
    const double eps = std::sqrt(epsmch);
    const int m = *M;
    const int n = *N;
    const long ldfjac = *LDFJAC;

    if (*MODE == 1) {
        for (int j = 0; j < n; ++j) {
            const double step = (X[j] == 0.0) ? eps : eps * std::fabs(X[j]);
            XP[j] = X[j] + step;
        }
        return 0;
    }

    const double noise = kNoiseFactor * epsmch;
    const double logEps = std::log10(eps);
    // Predicted change of each residual, divided by eps: sum_j FJAC(i,j) |X_j| (or FJAC(i,j)).
    for (int i = 0; i < m; ++i)
        ERR[i] = 0.0;
    for (int j = 0; j < n; ++j) {
        const double scale = (X[j] == 0.0) ? 1.0 : std::fabs(X[j]);
        for (int i = 0; i < m; ++i)
            ERR[i] += scale * FJAC[i + j * ldfjac];
    }
    for (int i = 0; i < m; ++i) {
        double mismatch = 1.0;
        if (FVEC[i] != 0.0 && FVECP[i] != 0.0 &&
            std::fabs(FVECP[i] - FVEC[i]) >= noise * std::fabs(FVEC[i]))
            mismatch = eps * std::fabs((FVECP[i] - FVEC[i]) / eps - ERR[i]) /
                       (std::fabs(FVEC[i]) + std::fabs(FVECP[i]));
        ERR[i] = 1.0;
        if (mismatch > epsmch && mismatch < eps)
            ERR[i] = (std::log10(mismatch) - logEps) / logEps;
        if (mismatch >= eps)
            ERR[i] = 0.0;
    }
    return 0;
}
