// The linear step's solver: damped SVD least squares with fitted values, RMS residual and one error
// per parameter. Matrices are column-major: element (i, j) of an m x n matrix is A[i + j * m].
#ifndef NUMERICS_SOLVELINEARSVD_H
#define NUMERICS_SOLVELINEARSVD_H

class CLinearFitSettings;

// The solver type of the fit problem's linear step. A: m x nL column-major; x: the current values
// on entry, the solution on return; settings: null for the defaults; fitted, rms, maxAbs, errors:
// optional outputs (rms and maxAbs need fitted, errors needs all three); pass: not read by
// SolveLinearSvd. Result non-zero on success.
using LinearSolver = int (*)(int m, int nL, const double* A, const double* observed, double* x,
                             const CLinearFitSettings* settings, double* fitted, double* rms,
                             double* maxAbs, double* errors, int pass);

// Solves A x ~ observed by SvdLeastSquares on copies of the settings; then fitted = A x,
// rms = sqrt(sum (observed - fitted)^2 / m), maxAbs, and
// errors_i = rms * sqrt(sum_{k <= rank} (V_ik / W_k)^2) with the damped W.
// An all-zero design (or nL = 0) leaves x as it came, gives rank 0 and so zero errors.
// m = 0 gives rms = maxAbs = 0, no fitted values and zero errors.
// Result 1, or 0 when the work blocks cannot be allocated (then nothing is written).
int SolveLinearSvd(int m, int n, const double* A, const double* observed, double* x,
                   const CLinearFitSettings* settings, double* fitted, double* rms, double* maxAbs,
                   double* errors, int pass);

// out_i = sum_{j < n} A[i + j * m] * x_j for i < m.
void MultiplyMatrixVector(const double* A, const double* x, int m, int n, double* out);

// rms = sqrt(sum (observed_i - fitted_i)^2 / m), maxAbs = max |observed_i - fitted_i| (from 0).
// With m <= 0 both are 0.
void MeasureFit(int m, const double* observed, const double* fitted, double* rms, double* maxAbs);

#endif
