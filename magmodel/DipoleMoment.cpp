#include "DipoleMoment.h"

#include "CMagDipole.h"

DipoleMomentDescription DescribeDipoleMoment(CMagDipole* dipole, double fx, double fy, double fz,
                                             double azimuth)
{
    DipoleMomentDescription d;
    if (dipole == nullptr) return d;
    // Linear 0 is the y component, linear 1 the x component (the Earth-field vector's order).
    double moment[3] = {0.0, 0.0, 0.0};
    dipole->GetLinearParams(moment, 3, ParamValue);
    if (dipole->IsInducedOnly()) {
        // Only Jt exists; its moment lies along the field.
        const double Jt = moment[0];
        moment[0] = Jt * fx;
        moment[1] = Jt * fy;
        moment[2] = Jt * fz;
    }
    for (int k = 0; k < 3; ++k) d.m[k] = moment[k];
    if (dipole->IsInducedOnly() || moment[0] != 0.0 || moment[1] != 0.0 || moment[2] != 0.0)
        dipole->GetMomentAngles(fx, fy, fz, azimuth, &d.Jt, &d.INCL, &d.DECL, &d.ANGL);
    return d;
}
