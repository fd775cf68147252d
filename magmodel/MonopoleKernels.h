// Point-pole field kernels: plain functions of geometry, field direction and amplitude.
//
// Positions are in x, y, z order (x and y horizontal, z down); d = point - pole, r = |d|. The field
// vector f comes in the fit's order, (fx, fy, fz) with fx along the y axis and fy along the x axis,
// so that fx pairs with the y offset and fy with the x offset, as for the dipole's moment.
//
// The measured value of a pole of amplitude M is M f . grad(1/r) = -M (d_y fx + d_x fy + d_z fz)
// / r^3. A pole of +M at s + e/2 and one of -M at s - e/2 therefore give, for a small e, minus the
// field of a dipole of moment M e at s. At r = 0, where the field is singular, every value is 0.
#ifndef MAGMODEL_MONOPOLEKERNELS_H
#define MAGMODEL_MONOPOLEKERNELS_H

// -a / r^3 and -c / r^3 for the offset (a, b, c): the x and z components of grad(1/r).
double MonopoleGradientX(double a, double b, double c);
double MonopoleGradientZ(double a, double b, double c);

// The value of a unit pole at source, seen at point.
double MonopoleField(const double point[3], const double source[3], const double f[3]);

// The derivatives of M * MonopoleField with respect to the pole's X, Y and Z, into out.
void MonopoleFieldDerivatives(const double point[3], const double source[3], double M,
                              const double f[3], double out[3]);

#endif
