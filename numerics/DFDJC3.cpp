#include "DFDJC3.h"

#include <algorithm>
#include <cmath>

#include "D1MACH.h"

int DFDJC3(DNLS1Fcn FCN, const int* M, const int* N, double* X, const double* FVEC, double* FJAC,
           const int* LDFJAC, int* IFLAG, const double* EPSFCN, double* WA, void* user)
{
    const int four = 4;
    const double eps = std::sqrt(std::max(*EPSFCN, D1MACH(&four)));
    const long ldfjac = *LDFJAC;
    for (int j = 0; j < *N; ++j) {
        const double saved = X[j];
        double h = eps * std::fabs(saved);
        if (h == 0.0)
            h = eps;
        X[j] = saved + h;
        int m = *M, n = *N, ld = *LDFJAC;
        *IFLAG = 1;
        FCN(IFLAG, &m, &n, X, WA, FJAC, &ld, user);
        if (*IFLAG < 0)
            return 0;
        X[j] = saved;
        double* column = FJAC + j * ldfjac;
        for (int i = 0; i < *M; ++i)
            column[i] = (WA[i] - FVEC[i]) / h;
    }
    return 0;
}
