// Damped least squares by singular value decomposition: the singular values are sorted in
// descending order, the rank is chosen by a cut-off ratio, small entries of V are cleared, and a
// damping value c is doubled until every parameter's variance factor stays under a limit. The
// solution is x = sum_{k <= rank} (U_k^T b) / (w_k + c / w_k) V_k.
//
// Numerical-library calling style: every argument by address, matrices column-major.
#ifndef NUMERICS_SVDLEASTSQUARES_H
#define NUMERICS_SVDLEASTSQUARES_H

// A: M x N, leading dimension NM, read only. b: M values. x: N values out.
// U: NM x N out, left singular vectors in sorted order. V: N x N (leading dimension N) out, sorted,
// small entries of the kept columns cleared. W: N out, sorted singular values, entries of the rank
// replaced by their damped values. Wout: N out, the sorted undamped values (also the SVD's work).
// work: max(M, N) doubles of scratch. cut, vthr, limit: cut-off ratio, V threshold, variance limit.
// c: damping, doubled in place while the limit is exceeded. rank: number of values kept.
// Result 0 on success; 1 when the largest singular value is 0 (all-zero matrix, or N = 0 or M = 0):
// then *rank = 0 and x and c are not written.
int SvdLeastSquares(const double* A, const double* b, double* x, double* U, double* V, double* W,
                    double* Wout, double* work, const int* NM, const int* M, const int* N,
                    const double* cut, const double* vthr, const double* limit, double* c, int* rank);

#endif
