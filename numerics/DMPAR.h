// DMPAR: the Levenberg-Marquardt parameter of a trust-region step (More 1978, section 5). Given
// A P = Q R, a positive diagonal D, Q^T b and a bound DELTA, finds PAR >= 0 so that the solution x of
//     A x = b,  sqrt(PAR) D x = 0   (least squares)
// has |D x| within 10% of DELTA, or PAR = 0 when the Gauss-Newton step |D x| <= 1.1 DELTA.
// PAR is found by a safeguarded Newton iteration on the secular equation 1/|D x(PAR)| = 1/DELTA,
// kept inside bounds that shrink with each evaluation; at most 10 evaluations are made.
#ifndef NUMERICS_DMPAR_H
#define NUMERICS_DMPAR_H

//   R      LDR x N: R in the upper triangle (kept); the strict lower triangle gets the strict upper
//          triangle of S, transposed, with P^T (A^T A + PAR D D) P = S^T S.
//   IPVT   the permutation P (1-based).  DIAG  the N entries of D (all non-zero).
//   QTB    the first N entries of Q^T b.  DELTA  the bound (> 0).
//   PAR    an initial estimate on entry, the final value on return.
//   X      the solution for the final PAR.  SIGMA  the diagonal of S.
//   WA1, WA2  N doubles of work space each.
// Returns 0.
int DMPAR(const int* N, double* R, const int* LDR, const int* IPVT, const double* DIAG,
          const double* QTB, const double* DELTA, double* PAR, double* X, double* SIGMA,
          double* WA1, double* WA2);

#endif
