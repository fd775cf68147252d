// Geodesics on an ellipsoid of revolution by Vincenty's formulas (Vincenty 1975: the modified
// Rainsford method with Helmert's elliptical terms), in the form of the U.S. National Geodetic
// Survey's routines for the direct and the inverse problem.
//
// The ellipsoid is given on every call: semi-major axis a and flattening f. Latitudes, longitudes
// and azimuths are radians, azimuths clockwise from north; distances are in the unit of a. The
// back azimuth is the azimuth at the second point looking back toward the first, in (0, 2*pi].
// Accuracy: a fraction of a millimetre on lines up to half the circumference (the truncation
// of the series), wherever the iterations converge.
#ifndef REGEXGRID_STORE_GEODESICS_H
#define REGEXGRID_STORE_GEODESICS_H

// The iterations stop after this many steps: near antipodal points the inverse iteration need
// not converge.
constexpr int kVincentyIterationLimit = 200;

// Direct problem: from (lat1, lon1) along the azimuth over the distance s to (lat2, lon2). Returns
// false when the iteration reached the step limit (the last iterate is returned all the same).
bool vincenty_direct(double a, double f, double lat1, double lon1, double azimuth, double s,
                     double& lat2, double& lon2, double& backAzimuth);

// Inverse problem: the distance s between two points and the azimuths at both ends. Identical
// points (exactly equal coordinates) give s = 0, and so do points that differ only in the last
// bits (their azimuths are then arbitrary). Returns false when the iteration reached the step
// limit, which happens only for nearly antipodal points; the last iterate is returned then.
bool vincenty_inverse(double a, double f, double lat1, double lon1, double lat2, double lon2,
                      double& s, double& forwardAzimuth, double& backAzimuth);

#endif
