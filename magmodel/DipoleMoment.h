// The moment of a fitted dipole as the result lines describe it: its components and its size and
// direction, with the guards that keep every figure defined.
#ifndef MAGMODEL_DIPOLEMOMENT_H
#define MAGMODEL_DIPOLEMOMENT_H

class CMagDipole;

// Internal units (cgs x 0.1) and degrees.
struct DipoleMomentDescription {
    // The moment in parameter order: component along y, along x, along z. An induced dipole's
    // moment is Jt along the Earth's field, split into these three.
    double m[3] = {0.0, 0.0, 0.0};
    double Jt = 0.0;    // size (an induced dipole: Jt itself, whatever its sign)
    double INCL = 0.0;  // inclination of the moment
    double DECL = 0.0;  // declination, measured like the field's from the local X azimuth
    double ANGL = 0.0;  // angle between moment and Earth field
};

// (fx, fy, fz) is the Earth-field unit vector and azimuth the local X azimuth, as the fit problem
// holds them. A zero moment has no direction: size and angles are then 0.
DipoleMomentDescription DescribeDipoleMoment(CMagDipole* dipole, double fx, double fy, double fz,
                                             double azimuth);

#endif
