// DNLS1: nonlinear least squares by the trust-region Levenberg-Marquardt method with parameter
// scaling and QR factorisation of the Jacobian (More, "The Levenberg-Marquardt algorithm:
// implementation and theory", 1978; More, Garbow and Hillstrom, MINPACK User Guide, 1980).
//
// SLATEC calling style: every argument by address, matrices column-major with a leading dimension,
// and a trailing context pointer that reaches every call of the residual function unchanged.
#ifndef NUMERICS_DNLS1_H
#define NUMERICS_DNLS1_H

// The residual function. What a call asks for depends on *IFLAG:
//   0  iteration report at X; nothing is to be written;
//   1  the M residuals at X into FVEC;
//   2  the M x N Jacobian of the residuals at X into FJAC (leading dimension *LDFJAC);
//   3  row *LDFJAC (1..M) of that Jacobian, N values into FJAC (a work vector then).
// Setting *IFLAG negative ends the run with INFO equal to it. The result is ignored.
typedef int (*DNLS1Fcn)(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC,
                        int* LDFJAC, void* user);

// Minimises the sum of squares of M residuals in N parameters from the start point X.
//   IOPT    1: Jacobian by forward differences; 2: whole Jacobian from FCN (IFLAG 2);
//           3: Jacobian rows from FCN (IFLAG 3), which needs only LDFJAC >= N.
//   FJAC    LDFJAC x N; on return its upper N x N triangle holds R of the last factorisation.
//   MAXFEV  limit on FCN calls with IFLAG 1; read through its address at every termination test,
//           so FCN may lower it (to 0, say) inside an iteration report to stop the run.
//   DIAG    scaling: computed when MODE is 1, supplied (all > 0) when MODE is 2.
//   NPRINT  iteration report (IFLAG 0) every NPRINT iterations, and at the end; <= 0 none.
//   INFO    negative: FCN set IFLAG; 0 improper input (no FCN call); 1 relative reduction of the
//           sum of squares at most FTOL; 2 relative step at most XTOL; 3 both; 4 gradient cosine
//           at most GTOL; 5 NFEV reached MAXFEV; 6, 7, 8 FTOL, XTOL, GTOL too small.
//   NFEV, NJEV  FCN calls with IFLAG 1, and Jacobian evaluations.
//   IPVT    N ints; QTF, WA1, WA2, WA3 N doubles; WA4 M doubles.
// Returns 0. Writes nothing anywhere.
int DNLS1(DNLS1Fcn FCN, const int* IOPT, const int* M, const int* N, double* X, double* FVEC,
          double* FJAC, const int* LDFJAC, const double* FTOL, const double* XTOL,
          const double* GTOL, const int* MAXFEV, const double* EPSFCN, double* DIAG,
          const int* MODE, const double* FACTOR, const int* NPRINT, int* INFO, int* NFEV,
          int* NJEV, int* IPVT, double* QTF, double* WA1, double* WA2, double* WA3, double* WA4,
          void* user);

#endif
