#include "DWUPDT.h"

#include "PlaneRotation.h"

int DWUPDT(const int* N, double* R, const int* LDR, const double* W, double* B, double* ALPHA,
           double* COS, double* SIN)
{
    const int n = *N;
    const long ldr = *LDR;
    double alpha = *ALPHA;
    for (int j = 0; j < n; ++j) {
        double* column = R + j * ldr;
        // The new row's entry in column j after the rotations of the rows above.
        double extra = W[j];
        for (int i = 0; i < j; ++i) {
            const double t = COS[i] * column[i] + SIN[i] * extra;
            extra = -SIN[i] * column[i] + COS[i] * extra;
            column[i] = t;
        }
        PlaneRotation(column[j], extra, &COS[j], &SIN[j]);
        column[j] = COS[j] * column[j] + SIN[j] * extra;
        const double t = COS[j] * B[j] + SIN[j] * alpha;
        alpha = -SIN[j] * B[j] + COS[j] * alpha;
        B[j] = t;
    }
    *ALPHA = alpha;
    return 0;
}
