// The model of a sourcefit run beside its survey lines: the start dipole, the fixes on its
// position, the regional background and the freed line shifts.
#ifndef SOURCEFIT_SOURCEMODEL_H
#define SOURCEFIT_SOURCEMODEL_H

#include <string>
#include <vector>

#include "SourceFitOptions.h"

class CMagDataCollection;
class CMagData;
class CMagDipole;
class CMagFitProblem;
class CMagObject;

// A new dipole (induced or not) at (x, y, z), its nonlinear values; in field mode 5 its position
// derivatives are declared numerical, since that mode has no analytic ones. Null when it cannot
// be allocated.
CMagDipole* CreateStartDipole(int induced, int fieldMode, double x, double y, double z);

// The start moment of -M (value in the internal unit): the first three moment values (0, 0,
// value), a vertical moment of the dipole or of a pipe's first segment; or for an induced source
// every free Jt = value, its moment along the Earth's field (each segment's, for a pipe).
void ApplyZMoment(CMagObject* source, double value);

// sqrt(sum r^2 / divisor) of the residuals at the parameters as they stand, the divisor being
// m, or m - n (the fit's degrees of freedom) when withFreedom is set and m > n. 0 when there is
// nothing to measure.
double ResidualRmsNow(CMagFitProblem& problem, bool withFreedom);

// Applies the fixes in order: each fixes nonlinear parameter k of source at its value, or at the
// value it has when the value is kSourceFitFixCurrent. A parameter number the source does not
// have changes nothing.
void ApplyFixes(CMagObject* source, const std::vector<SourceFitFix>& fixes);

// The background of order 0 (a constant level: the x and y slopes fixed at 0), 1 (a plane) or
// 2 (a quadratic surface), its z coefficient fixed at 0 in every case. Null for any other order
// or when it cannot be allocated.
CMagObject* CreateBackground(int order);

// The data set whose bounding-box centre lies nearest to (cx, cy) in the horizontal plane; the
// first of equally near sets wins. Null when the collection has no set.
CMagData* NearestSet(CMagDataCollection* collection, double cx, double cy);

// Frees the along-line and across-line shifts (starting at 0) of every set but fixedSet; the
// fixed set and all depth shifts stay fixed at 0. Nothing is freed without a fixed set.
void FreeLineShifts(CMagDataCollection* collection, CMagData* fixedSet);

#endif
