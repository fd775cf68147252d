// DQRSLV: given the factorisation A P = Q R of an M x N matrix, a diagonal D and Q^T b, solves
//     A x = b,  D x = 0
// in the least-squares sense. The rows of D are rotated into R by plane rotations, giving the
// triangle S with P^T (A^T A + D D) P = S^T S; when S is singular the solution of its leading
// non-singular part is taken (the remaining components of P^T x are 0).
#ifndef NUMERICS_DQRSLV_H
#define NUMERICS_DQRSLV_H

//   R      LDR x N; the upper triangle holds R on entry and is kept; the strict lower triangle gets
//          the strict upper triangle of S, transposed.
//   IPVT   the permutation P (1-based); DIAG the N diagonal entries of D, in the parameters' order.
//   QTB    the first N entries of Q^T b.  X gets the solution.  SIGMA gets the diagonal of S.
//   WA     N doubles of work space.
// Returns 0.
int DQRSLV(const int* N, double* R, const int* LDR, const int* IPVT, const double* DIAG,
           const double* QTB, double* X, double* SIGMA, double* WA);

#endif
