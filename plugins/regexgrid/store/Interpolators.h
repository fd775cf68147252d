// Interpolation of one variable's samples into target times, by value type.
//
// Every interpolator takes ascending sample times with their values (at least two samples) and
// ascending target times, and appends at most one value per target, in target order, to *out. It
// returns the number of values in *out, or -1 when the first target lies before the first sample.
// Targets after the last sample get no value.
#ifndef REGEXGRID_STORE_INTERPOLATORS_H
#define REGEXGRID_STORE_INTERPOLATORS_H

#include <string>
#include <vector>

template <class T>
using Interpolator = int (*)(const std::vector<double>& sampleTimes, const std::vector<T>& sampleValues,
                             const std::vector<double>& targetTimes, std::vector<T>* out);

// The text a text interpolation yields between two different texts: the target gets no value.
extern const char* const kNoDataText;

int LinearInterpolator(const std::vector<double>& sampleTimes, const std::vector<double>& sampleValues,
                       const std::vector<double>& targetTimes, std::vector<double>* out);
// Rounds half up: floor(v + 0.5), also for negative values; saturates at the int range.
int IntegerInterpolator(const std::vector<double>& sampleTimes, const std::vector<int>& sampleValues,
                        const std::vector<double>& targetTimes, std::vector<int>* out);
// The text itself between two equal texts, kNoDataText between different ones.
int TextInterpolator(const std::vector<double>& sampleTimes, const std::vector<std::string>& sampleValues,
                     const std::vector<double>& targetTimes, std::vector<std::string>* out);
// Degrees along the shorter arc; results within -180..180.
int AngleInterpolator(const std::vector<double>& sampleTimes, const std::vector<double>& sampleValues,
                      const std::vector<double>& targetTimes, std::vector<double>* out);

// The value at offset into a segment of the given width from a to b, as LinearInterpolator
// computes it.
double InterpolateLinear(double a, double b, double offset, double width);

// The direction at fraction f of the shorter arc from a to b (degrees).
double InterpolateAngle(double a, double b, double f);

// Spherical linear interpolation of two unit vectors in the plane.
void Slerp(double p0x, double p0y, double p1x, double p1y, double f, double* x, double* y);

// Angle normalisation of the two angle types; other types are returned unchanged.
double NormalizeAngle(int type, double degrees);

#endif
