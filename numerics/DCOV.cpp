#include "DCOV.h"

#include <algorithm>

#include "DENORM.h"
#include "DFDJC3.h"
#include "DQRFAC.h"
#include "TriangleBlockQR.h"

namespace {

// Triangle R of the Jacobian at X, unpivoted, in R's upper triangle; false when FCN stopped.
bool JacobianTriangle(DNLS1Fcn FCN, int iopt, int m, int n, double* X, double* FVEC, double* R,
                      int ldr, int* iflag, double* WA1, double* WA2, double* WA3, double* WA4,
                      void* user)
{
    auto r = [&](int i, int j) -> double& { return R[i + static_cast<long>(j) * ldr]; };
    if (iopt == 3) {
        for (int j = 0; j < n; ++j) {
            WA2[j] = 0.0;
            for (int i = 0; i < n; ++i)
                r(i, j) = 0.0;
        }
        TriangleBlockQR triangle(n, R, ldr, WA2);
        for (int row = 1; row <= m; ++row) {
            int mm = m, nn = n, rowNumber = row;
            *iflag = 3;
            FCN(iflag, &mm, &nn, X, FVEC, triangle.NextRow(), &rowNumber, user);
            if (*iflag < 0)
                return false;
            triangle.Add(FVEC[row - 1]); // a copy: FVEC keeps the residuals
        }
        triangle.Flush();
        return true;
    }

    if (iopt == 1) {
        const double epsfcn = 0.0;
        DFDJC3(FCN, &m, &n, X, FVEC, R, &ldr, iflag, &epsfcn, WA4, user);
    } else {
        int mm = m, nn = n, ld = ldr;
        *iflag = 2;
        FCN(iflag, &mm, &nn, X, FVEC, R, &ld, user);
    }
    if (*iflag < 0)
        return false;
    const int noPivot = 0;
    int unusedPivot = 0;
    const int one = 1;
    DQRFAC(&m, &n, R, &ldr, &noPivot, &unusedPivot, &one, WA1, WA2, WA3);
    // Fewer rows than columns leave the trailing diagonal outside the factor: singular anyway.
    for (int i = 0; i < std::min(m, n); ++i)
        r(i, i) = WA1[i];
    return true;
}

} // namespace

int DCOV(DNLS1Fcn FCN, const int* IOPT, const int* M, const int* N, double* X, double* FVEC,
         double* R, const int* LDR, int* INFO, double* WA1, double* WA2, double* WA3, double* WA4,
         void* user)
{
    const int m = *M;
    const int n = *N;
    const int ldr = *LDR;
    const int iopt = (*IOPT == 1 || *IOPT == 3) ? *IOPT : 2;
    auto r = [&](int i, int j) -> double& { return R[i + static_cast<long>(j) * ldr]; };

    *INFO = 0;
    if (m <= 0 || n <= 0)
        return 0;

    int iflag = 1;
    {
        int mm = m, nn = n, ld = ldr;
        FCN(&iflag, &mm, &nn, X, FVEC, R, &ld, user);
    }
    if (iflag < 0) {
        *INFO = iflag;
        return 0;
    }
    const double fnorm = DENORM(&m, FVEC);
    const double sigma2 = (m == n) ? 1.0 : fnorm * fnorm / static_cast<double>(m - n);

    if (!JacobianTriangle(FCN, iopt, m, n, X, FVEC, R, ldr, &iflag, WA1, WA2, WA3, WA4, user)) {
        *INFO = iflag;
        return 0;
    }

    bool singular = (m < n);
    for (int i = 0; i < std::min(m, n) && !singular; ++i)
        if (r(i, i) == 0.0)
            singular = true;
    if (singular) {
        *INFO = 2;
        return 0;
    }

    // R^-1 in place, one row at a time: row k of the inverse needs only rows k+1.. of R, which are
    // still untouched.
    for (int k = 0; k + 1 < n; ++k) {
        for (int j = 0; j < n; ++j)
            WA1[j] = 0.0;
        WA1[k] = 1.0;
        r(k, k) = 1.0 / r(k, k);
        for (int i = k + 1; i < n; ++i) {
            const double known = r(k, i - 1); // entry i-1 of row k of the inverse
            for (int j = i; j < n; ++j)
                WA1[j] -= known * r(i - 1, j);
            r(k, i) = WA1[i] / r(i, i);
        }
    }
    r(n - 1, n - 1) = 1.0 / r(n - 1, n - 1);

    // sigma^2 R^-1 R^-T in the upper triangle; entry (i, j) needs only entries (i, k >= j) and rows
    // below i, so the order i = 1.., j = i.. keeps every input until it is last used.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double sum = 0.0;
            for (int k = j; k < n; ++k)
                sum += r(i, k) * r(j, k);
            r(i, j) = sigma2 * sum;
        }

    *INFO = 1;
    return 0;
}
