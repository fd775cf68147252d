// The plane rotation of the QR updating routines: (c, s) with c*diag + s*other = r and
// -s*diag + c*other = 0. The tangent or cotangent, whichever is at most 1 in magnitude, is formed
// first, so no square can overflow.
#ifndef NUMERICS_PLANEROTATION_H
#define NUMERICS_PLANEROTATION_H

#include <cmath>

inline void PlaneRotation(double diag, double other, double* c, double* s)
{
    if (other == 0.0) {
        *c = 1.0;
        *s = 0.0;
    } else if (std::fabs(diag) < std::fabs(other)) {
        const double cotangent = diag / other;
        *s = 0.5 / std::sqrt(0.25 + 0.25 * cotangent * cotangent);
        *c = *s * cotangent;
    } else {
        const double tangent = other / diag;
        *c = 0.5 / std::sqrt(0.25 + 0.25 * tangent * tangent);
        *s = *c * tangent;
    }
}

#endif
