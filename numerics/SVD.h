// Singular value decomposition A = U diag(W) V^T by the Golub-Reinsch algorithm (Golub and Reinsch,
// Numer. Math. 14, 1970): Householder reduction to bidiagonal form, accumulation of the
// transformations, and implicitly shifted QR sweeps on the bidiagonal matrix.
//
// Numerical-library calling style: every argument by address, matrices column-major.
#ifndef NUMERICS_SVD_H
#define NUMERICS_SVD_H

// Largest number of QR sweeps per singular value; a value still unconverged then is accepted as it
// stands.
constexpr int kSvdMaxSweeps = 50;

// A: M x N, leading dimension NM (NM >= M), read only. W: N singular values out, non-negative, in
// no particular order. U: M x N, leading dimension NM, formed when *MATU != 0 (otherwise it still
// serves as work space and must be given). V: N x N, leading dimension N, formed when *MATV != 0.
// Column k of U and V belongs to W[k]. *IERR is always set to 0. RV1: N doubles of work.
// Result 0.
int SVD(const int* NM, const int* M, const int* N, const double* A, double* W, const int* MATU,
        double* U, const int* MATV, double* V, int* IERR, double* RV1);

#endif
