#include "DQRSLV.h"

#include "PlaneRotation.h"

int DQRSLV(const int* N, double* R, const int* LDR, const int* IPVT, const double* DIAG,
           const double* QTB, double* X, double* SIGMA, double* WA)
{
    const int n = *N;
    const long ldr = *LDR;
    auto r = [&](int i, int j) -> double& { return R[i + j * ldr]; }; // 0-based

    // Work on a copy of R in the lower triangle (R^T), its diagonal saved in X, so that R itself
    // survives for the caller's next solve with another D.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i)
            r(i, j) = r(j, i);
        X[j] = r(j, j);
        WA[j] = QTB[j];
    }

    // Rotate each row of D into the triangle. Row j of D (in the permuted order) has one non-zero,
    // at column j; rotating it against rows j, j+1, ... fills SIGMA(j..n-1) as it goes.
    for (int j = 0; j < n; ++j) {
        const double d = DIAG[IPVT[j] - 1];
        if (d != 0.0) {
            for (int k = j; k < n; ++k)
                SIGMA[k] = 0.0;
            SIGMA[j] = d;
            double rhs = 0.0; // the right-hand side of D's row, 0 to begin with
            for (int k = j; k < n; ++k) {
                if (SIGMA[k] == 0.0)
                    continue;
                double c, s;
                PlaneRotation(r(k, k), SIGMA[k], &c, &s);
                r(k, k) = c * r(k, k) + s * SIGMA[k];
                const double t = c * WA[k] + s * rhs;
                rhs = -s * WA[k] + c * rhs;
                WA[k] = t;
                for (int i = k + 1; i < n; ++i) {
                    const double u = c * r(i, k) + s * SIGMA[i];
                    SIGMA[i] = -s * r(i, k) + c * SIGMA[i];
                    r(i, k) = u;
                }
            }
        }
        // The diagonal of S goes to SIGMA; R's own diagonal comes back from X.
        SIGMA[j] = r(j, j);
        r(j, j) = X[j];
    }

    // Back substitution with S, stopping at its first zero pivot.
    int rank = n;
    for (int j = 0; j < n; ++j) {
        if (SIGMA[j] == 0.0 && rank == n)
            rank = j;
        if (rank < n)
            WA[j] = 0.0;
    }
    for (int j = rank - 1; j >= 0; --j) {
        double sum = 0.0;
        for (int i = j + 1; i < rank; ++i)
            sum += r(i, j) * WA[i];
        WA[j] = (WA[j] - sum) / SIGMA[j];
    }

    for (int j = 0; j < n; ++j)
        X[IPVT[j] - 1] = WA[j];
    return 0;
}
