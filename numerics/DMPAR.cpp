#include "DMPAR.h"

#include <algorithm>
#include <cmath>

#include "D1MACH.h"
#include "DENORM.h"
#include "DQRSLV.h"

namespace {

const int kMaxEvaluations = 10;
const double kRelativeFit = 0.1; // |D x| within this fraction of DELTA is accepted
const double kLowestStart = 0.001;

} // namespace

int DMPAR(const int* N, double* R, const int* LDR, const int* IPVT, const double* DIAG,
          const double* QTB, const double* DELTA, double* PAR, double* X, double* SIGMA,
          double* WA1, double* WA2)
{
    const int n = *N;
    const long ldr = *LDR;
    const double delta = *DELTA;
    const int one = 1;
    const double dwarf = D1MACH(&one);
    auto r = [&](int i, int j) -> double& { return R[i + j * ldr]; }; // 0-based
    auto dScaledNorm = [&]() {
        for (int j = 0; j < n; ++j)
            WA2[j] = DIAG[j] * X[j];
        return DENORM(&n, WA2);
    };

    // Gauss-Newton step, or with a singular R the minimum-length solution of its leading
    // non-singular part.
    int rank = n;
    for (int j = 0; j < n; ++j) {
        WA1[j] = QTB[j];
        if (r(j, j) == 0.0 && rank == n)
            rank = j;
        if (rank < n)
            WA1[j] = 0.0;
    }
    for (int j = rank - 1; j >= 0; --j) {
        WA1[j] /= r(j, j);
        const double t = WA1[j];
        for (int i = 0; i < j; ++i)
            WA1[i] -= r(i, j) * t;
    }
    for (int j = 0; j < n; ++j)
        X[IPVT[j] - 1] = WA1[j];

    int evaluations = 0;
    double dxnorm = dScaledNorm();
    double fp = dxnorm - delta; // phi(PAR) = |D x| - DELTA
    if (fp <= kRelativeFit * delta) {
        *PAR = 0.0;
        return 0;
    }

    // Lower bound from phi(0) / phi'(0), available when R is non-singular (More 1978, eq. 5.4).
    double parl = 0.0;
    if (rank == n) {
        for (int j = 0; j < n; ++j) {
            const int l = IPVT[j] - 1;
            WA1[j] = DIAG[l] * (WA2[l] / dxnorm);
        }
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int i = 0; i < j; ++i)
                sum += r(i, j) * WA1[i];
            WA1[j] = (WA1[j] - sum) / r(j, j);
        }
        const double t = DENORM(&n, WA1);
        parl = ((fp / delta) / t) / t;
    }

    // Upper bound |(J D^-1)^T f| / DELTA.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i <= j; ++i)
            sum += r(i, j) * QTB[i];
        WA1[j] = sum / DIAG[IPVT[j] - 1];
    }
    const double gnorm = DENORM(&n, WA1);
    double paru = gnorm / delta;
    if (paru == 0.0)
        paru = dwarf / std::min(delta, kRelativeFit);

    double par = std::min(std::max(*PAR, parl), paru);
    if (par == 0.0)
        par = gnorm / dxnorm;

    for (;;) {
        ++evaluations;
        if (par == 0.0)
            par = std::max(dwarf, kLowestStart * paru);

        const double root = std::sqrt(par);
        for (int j = 0; j < n; ++j)
            WA1[j] = root * DIAG[j];
        DQRSLV(&n, R, LDR, IPVT, WA1, QTB, X, SIGMA, WA2);
        dxnorm = dScaledNorm();
        const double previous = fp;
        fp = dxnorm - delta;

        // Done when the step fits, when phi went negative without a lower bound to aim at (the
        // step is then short enough and shrinking), or at the evaluation limit.
        if (std::fabs(fp) <= kRelativeFit * delta ||
            (parl == 0.0 && fp <= previous && previous < 0.0) || evaluations == kMaxEvaluations)
            break;

        // Newton correction for 1/|D x|: phi / phi' from the triangle S of this PAR.
        for (int j = 0; j < n; ++j) {
            const int l = IPVT[j] - 1;
            WA1[j] = DIAG[l] * (WA2[l] / dxnorm);
        }
        for (int j = 0; j < n; ++j) {
            WA1[j] /= SIGMA[j];
            const double t = WA1[j];
            for (int i = j + 1; i < n; ++i)
                WA1[i] -= r(i, j) * t;
        }
        const double t = DENORM(&n, WA1);
        const double correction = ((fp / delta) / t) / t;

        if (fp > 0.0)
            parl = std::max(parl, par);
        if (fp < 0.0)
            paru = std::min(paru, par);
        par = std::max(parl, par + correction);
    }
    *PAR = par;
    return 0;
}
