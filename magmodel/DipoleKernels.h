// Point-dipole field kernels: plain functions of geometry, field direction and moment.
//
// All vectors here are in x, y, z order (x and y horizontal, z down). d is the point minus the
// dipole position, f the unit vector of the Earth's field, m the moment. With
// T_ab = d2(1/r)/dd_a dd_b the field of the dipole is B = T m, and the measured anomaly is its
// component along the Earth's field, F1 = f . T m = 3 (f.d)(m.d) / r^5 - (f.m) / r^3.
// Moments are held in cgs units times 0.1, so that F1 comes out in nT (and its point gradient in
// nT/m) at distances in metres without a further constant.
//
// The derivatives with respect to the point are closed forms from the third and fourth
// derivatives of 1/r; value, gradient and Hessian share one set of inverse powers and dot
// products. Exact for any d != 0; at d = 0, where the field is singular, every term is 0.
//
// The fit objects hold their field vector and moment with the y component first (see CMagDipole);
// they reorder before calling these kernels.
#ifndef MAGMODEL_DIPOLEKERNELS_H
#define MAGMODEL_DIPOLEKERNELS_H

// How far DipoleFieldTerms goes.
enum DipoleTermOrder {
    DipoleValueOnly = 0,     // value
    DipoleWithGradient = 1,  // value and gradient
    DipoleWithHessian = 2    // value, gradient and Hessian
};

// F1 and its derivatives with respect to the point (equal to minus those with respect to the
// dipole position).
struct DipoleTerms {
    double value;    // F1
    double grad[3];  // dF1/dd_c
    double hess[9];  // d2F1/dd_c dd_e, row-major and symmetric
};

// The inverse powers of r = |d| that every kernel needs (all 0 at d = 0). A caller that
// evaluates several kernels at one d may form them once and hand them to each: the results are
// those of the calls without them.
struct DipolePowers {
    double ir3, ir5, ir7, ir9;
};
DipolePowers DipolePowersAt(const double d[3]);

// F1 at d, and with order >= 1 its gradient, with order >= 2 its Hessian. Entries beyond the
// requested order are left as they were.
void DipoleFieldTerms(const double d[3], const double f[3], const double m[3], int order,
                      DipoleTerms* terms);
void DipoleFieldTerms(const double d[3], const DipolePowers& p, const double f[3],
                      const double m[3], int order, DipoleTerms* terms);

// F1 alone.
double DipoleFieldValue(const double d[3], const double f[3], const double m[3]);

// The moment sensitivity s of a value that is linear in the moment: value = s . m.
// With n null the value is F1 (s = T f); otherwise it is the derivative of F1 along n,
// n . grad F1 (s_b = sum_ac f_a n_c d3(1/r)/dd_a dd_b dd_c). n need not be a unit vector.
void DipoleMomentSensitivity(const double d[3], const double f[3], const double* n, double s[3]);
void DipoleMomentSensitivity(const double d[3], const DipolePowers& p, const double f[3],
                             const double* n, double s[3]);

#endif
