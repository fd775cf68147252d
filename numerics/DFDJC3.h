// DFDJC3: forward-difference approximation of the M x N Jacobian of the residuals, one residual
// evaluation per column, with the step h_j = sqrt(max(EPSFCN, machine epsilon)) * |X_j| (or the
// root itself when X_j is 0).
#ifndef NUMERICS_DFDJC3_H
#define NUMERICS_DFDJC3_H

#include "DNLS1.h"

//   X      the point (restored after each column; left perturbed when FCN stops the run).
//   FVEC   the residuals at X.   FJAC  LDFJAC x N gets the Jacobian.
//   IFLAG  each call is made with IFLAG 1; a negative value set by FCN ends at once.
//   WA     M doubles: the residuals at the perturbed point.
// Returns 0.
int DFDJC3(DNLS1Fcn FCN, const int* M, const int* N, double* X, const double* FVEC, double* FJAC,
           const int* LDFJAC, int* IFLAG, const double* EPSFCN, double* WA, void* user);

#endif
