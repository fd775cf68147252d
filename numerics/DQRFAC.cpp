#include "DQRFAC.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "D1MACH.h"
#include "DENORM.h"

namespace {

double ColumnNorm(int count, const double* column)
{
    return DENORM(&count, column);
}

} // namespace

int DQRFAC(const int* M, const int* N, double* A, const int* LDA, const int* PIVOT, int* IPVT,
           const int* /*LIPVT*/, double* RDIAG, double* ACNORM, double* WA)
{
    const int m = *M;
    const int n = *N;
    const long lda = *LDA;
    const bool pivot = (*PIVOT != 0);
    const int four = 4;
    const double epsmch = D1MACH(&four);
    auto a = [&](int i, int j) -> double& { return A[i + j * lda]; }; // 0-based

    for (int j = 0; j < n; ++j) {
        ACNORM[j] = ColumnNorm(m, A + j * lda);
        RDIAG[j] = ACNORM[j];
        if (pivot) {
            WA[j] = RDIAG[j];
            IPVT[j] = j + 1;
        }
    }

    const int steps = std::min(m, n);
    for (int j = 0; j < steps; ++j) {
        if (pivot) {
            int best = j;
            for (int k = j + 1; k < n; ++k)
                if (RDIAG[k] > RDIAG[best])
                    best = k;
            if (best != j) {
                for (int i = 0; i < m; ++i)
                    std::swap(a(i, j), a(i, best));
                RDIAG[best] = RDIAG[j];
                WA[best] = WA[j];
                std::swap(IPVT[j], IPVT[best]);
            }
        }

        // Reflector that maps column j below the diagonal onto a multiple of e_j. Its sign follows
        // the diagonal entry so that 1 + |a_jj| / norm cannot cancel.
        double norm = ColumnNorm(m - j, &a(j, j));
        if (norm != 0.0) {
            if (a(j, j) < 0.0)
                norm = -norm;
            for (int i = j; i < m; ++i)
                a(i, j) /= norm;
            a(j, j) += 1.0;

            for (int k = j + 1; k < n; ++k) {
                double dot = 0.0;
                for (int i = j; i < m; ++i)
                    dot += a(i, j) * a(i, k);
                const double factor = dot / a(j, j);
                for (int i = j; i < m; ++i)
                    a(i, k) -= factor * a(i, j);

                if (pivot && RDIAG[k] != 0.0) {
                    // Removing row j's share of the norm: |c'|^2 = |c|^2 - a_jk^2.
                    const double share = a(j, k) / RDIAG[k];
                    RDIAG[k] *= std::sqrt(std::max(0.0, 1.0 - share * share));
                    const double kept = RDIAG[k] / WA[k];
                    if (0.05 * kept * kept <= epsmch) {
                        RDIAG[k] = ColumnNorm(m - j - 1, A + (j + 1) + k * lda);
                        WA[k] = RDIAG[k];
                    }
                }
            }
        }
        RDIAG[j] = -norm;
    }
    return 0;
}

void ApplyHouseholderTranspose(const int* M, const int* N, const double* A, const int* LDA,
                               double* B)
{
    const int m = *M;
    const int steps = std::min(m, *N);
    const long lda = *LDA;
    for (int j = 0; j < steps; ++j) {
        const double* v = A + j * lda;
        if (v[j] == 0.0)
            continue;
        double dot = 0.0;
        for (int i = j; i < m; ++i)
            dot += v[i] * B[i];
        const double factor = dot / v[j];
        for (int i = j; i < m; ++i)
            B[i] -= factor * v[i];
    }
}
