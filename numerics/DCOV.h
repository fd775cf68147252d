// DCOV: covariance matrix sigma^2 (J^T J)^-1 of the parameters at the solution of a nonlinear
// least-squares problem, with J the Jacobian of the residuals at X and sigma^2 the residual variance
// |F|^2 / (M - N) (1 when M = N). The Jacobian is triangularised without column pivoting, so the
// covariance comes in the parameters' own order.
//
// SLATEC calling style, as DNLS1; silent.
#ifndef NUMERICS_DCOV_H
#define NUMERICS_DCOV_H

#include "DNLS1.h"

//   IOPT  1: Jacobian by forward differences (step from EPSFCN 0); 3: rows from FCN (IFLAG 3);
//         any other value: whole Jacobian from FCN (IFLAG 2).
//   X     the solution (restored after each difference step); FVEC gets the residuals at X.
//   R     LDR x N; LDR >= M for IOPT 1 and 2, >= N for IOPT 3. On success the upper triangle,
//         diagonal included, holds the covariance; below it are leftovers.
//   INFO  1 success; 0 M <= 0 or N <= 0 (no FCN call); 2 singular Jacobian (a zero on the
//         triangle's diagonal, or fewer residuals than parameters); negative: FCN set IFLAG.
//   WA1, WA2, WA3  N doubles; WA4 M doubles (at least N).
// Returns 0.
int DCOV(DNLS1Fcn FCN, const int* IOPT, const int* M, const int* N, double* X, double* FVEC,
         double* R, const int* LDR, int* INFO, double* WA1, double* WA2, double* WA3, double* WA4,
         void* user);

#endif
