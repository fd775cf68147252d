// Cubic smoothing spline (Reinsch 1967), used to smooth the sensor depths of a towed array and the
// tracks of towed sensors.
//
// The spline g minimises  sum_i w * (y_i - g(x_i))^2 + integral of g''(x)^2 dx  over the natural
// cubic splines with knots x_i: a larger w follows the data more closely, a smaller w smooths more.
// As w grows without bound g interpolates the data; as w tends to 0 it becomes the least-squares
// straight line through them. Data that lie on a straight line come back unchanged for every w.
//
// With h_i = x_{i+1} - x_i, the second derivatives gamma at the inner knots solve the five-banded,
// symmetric positive definite system (6 R + 6 Q^T Q / w) gamma = 6 Q^T y (R tridiagonal with
// diagonal (h_{i-1} + h_i) / 3 and off-diagonal h_i / 6, Q the second-difference matrix), which is
// factorised by a banded LDL^T in one pass: the cost is linear in n.
//
// Outputs: on [x_i, x_{i+1}] the spline is a_i + b_i t + c_i t^2 + d_i t^3 with t = x - x_i; a are
// the smoothed ordinates, b the slopes, c = g''/2, d the third-order coefficients (d_{n-1} = 0).
#ifndef COMMON_SMOOTHINGSPLINE_H
#define COMMON_SMOOTHINGSPLINE_H

// Smooths the n points (x[i], y[i]) with weight w; x must increase strictly and w be positive
// (w = +infinity interpolates). d, c, b and a receive n values each (any of them may be null when
// not wanted, except a). Returns 0 on success, -1 (and writes nothing) when n < 1, a or x or y is
// null, w is not positive or x does not increase strictly. With one or two points the spline is
// the straight line through them: a = y, c = d = 0.
int SmoothingSpline(int n, const double* x, const double* y, double w, double* d, double* c,
                    double* b, double* a);

#endif
