// Pipe field kernels: the field of a straight line source, dipoles spread evenly along a segment
// of length 2L with a moment per unit length, as plain functions of geometry and vectors.
//
// Vectors are in x, y, z order (x and y horizontal, z down), in metres. Moments are held in cgs
// units times 0.1, as for the dipole kernels, so that values come out in nT and gradients in nT/m
// without a further constant.
//
// The segment's frame R has rows (e1, u, e3): u the unit segment axis, e1 perpendicular to it and
// e3 = e1 x u, so that R w gives a model vector w in local coordinates. In local coordinates the
// segment runs along y from -L to +L about its centre C, and a point P lies at (x, y, z) =
// R (P - C). The line tensor K = integral over t in [-L, L] of T(x, y - t, z), with the dipole
// tensor T_ij(v) = (3 v_i v_j - |v|^2 delta_ij) / |v|^5, is symmetric with zero trace; the
// anomaly of a segment with moment m per unit length, measured along the field direction f, is
// (R f)' K (R m). Every entry of K is a difference of closed-form antiderivatives at the two ends
// s = y + L and s = y - L.
//
// Two forms of those antiderivatives are offered:
// - PipeField and the gradient kernels use the logarithmic potential ln(s + r) of a half line:
//   exact to a few ulps of the largest end term everywhere off the segment, on the segment's axis
//   line beyond its ends included;
// - PipeFieldGuarded and PipeFieldByAxis use the 1/rho^4 forms, whose two-end differences lose
//   about eps / rho^2 (absolute) close to the axis line; within rho^4 < 1e-14 of it, beyond an
//   end, they take the field on the axis instead (relative error rho^2 / d^2 at a distance d from
//   the nearer end).
// Both forms give the same values off the axis line.
//
// Edge cases handled on purpose: a point on the segment itself (its ends included), where the
// field is singular, gives 0 in every kernel, as the dipole kernels give 0 at the dipole. A point
// behind the segment (local y < 0) is evaluated at its mirror image (x, -y, z), so that both end
// terms are taken at s > 0 where no term cancels; the entries K_xy and K_yz, odd in y, change sign
// with the mirror. A segment of length 0 gives 0.
#ifndef MAGMODEL_PIPEKERNELS_H
#define MAGMODEL_PIPEKERNELS_H

// The frame of a segment with the given axis. *length gets |axis|; the axis is replaced by its
// unit vector. A zero or non-finite axis writes "Abnormal get_rotated call\n" to standard error
// and returns 0 without building the frame; otherwise 1.
int get_rotated(double axis[3], double R[3][3], double* length);

// get_rotated without the message, for callers that have already reported a failed frame.
int BuildPipeFrame(double axis[3], double R[3][3], double* length);

// local = R w; local may be w itself.
void RotateToPipeFrame(const double R[3][3], const double w[3], double local[3]);

// (R a)' K (R b) for the segment of half length L about C, at P.
double PipeField(const double P[3], const double C[3], const double a[3], const double b[3],
                 double L, const double R[3][3]);

// The same value by the guarded 1/rho^4 forms.
double PipeFieldGuarded(const double P[3], const double C[3], const double a[3], const double b[3],
                        double L, const double R[3][3]);

// out[k] = (R a)' K (R e_k) for the model unit vectors e_x, e_y, e_z (guarded forms): the
// sensitivity of the anomaly to each model component of the moment per unit length.
void PipeFieldByAxis(const double P[3], const double C[3], const double a[3], double L,
                     const double R[3][3], double out[3]);

// out[j] = (R a)' (d_j K) (R b): the derivatives of PipeField with respect to the point along the
// local axes x, y, z. The derivative along a model direction n is out . (R n).
void PipeFieldGradient(const double P[3], const double C[3], const double a[3], const double b[3],
                       double L, const double R[3][3], double out[3]);

// out[3 j + k] = (R a)' (d_j K) (R e_k) for the local derivative directions j = x, y, z and the
// model unit vectors e_k.
void PipeGradientByAxis(const double P[3], const double C[3], const double a[3], double L,
                        const double R[3][3], double out[9]);

#endif
