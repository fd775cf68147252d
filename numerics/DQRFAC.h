// DQRFAC: Householder QR factorisation A P = Q R of an M x N matrix, with optional column pivoting
// (Businger and Golub 1965): at each stage the remaining column of largest norm is moved to the
// front, the first of equal norms winning. The norms of the remaining columns are downdated after
// each stage and recomputed when cancellation has eaten most of their digits.
#ifndef NUMERICS_DQRFAC_H
#define NUMERICS_DQRFAC_H

//   A       LDA x N, column-major. On return the strict upper triangle of its first min(M, N) rows
//           holds R without its diagonal, and column j from row j down holds the Householder vector
//           v_j, scaled so that Q_j = I - v_j v_j^T / v_j(j) (v_j(j) is 0 when the column was 0).
//   PIVOT   non-zero for column pivoting; IPVT then gets the permutation (column j of A P is column
//           IPVT(j) of A) and needs *LIPVT >= N; without pivoting IPVT is not referenced.
//   RDIAG   N: the diagonal of R.  ACNORM  N: the norms of the columns of the input A.
//   WA      N doubles of work space (not referenced without pivoting).
// Returns 0.
int DQRFAC(const int* M, const int* N, double* A, const int* LDA, const int* PIVOT, int* IPVT,
           const int* LIPVT, double* RDIAG, double* ACNORM, double* WA);

// Applies Q^T of a factorisation by DQRFAC to B(1..*M) in place, using its first *N vectors.
void ApplyHouseholderTranspose(const int* M, const int* N, const double* A, const int* LDA,
                               double* B);

#endif
