// The start of a fit to absolute gradients (field modes 4 and 5).
//
// An absolute gradient grows with the size of the moment but is not linear in its components: a
// linear step on the moment vector from a zero moment (and, in mode 5, with values at unit
// moments standing in for derivatives) gives a start from which the fit falls into false minima.
// Along one fixed direction, though, the value is proportional to the moment's size. This start
// takes the direction of the Earth's field (an induced moment), fits its size and the background
// by linear least squares, which is exact there, and hands the dipole that moment.
#ifndef SOURCEFIT_GRADIENTSTART_H
#define SOURCEFIT_GRADIENTSTART_H

class CMagDipole;
class CMagFitProblem;

// True for the field modes whose values are absolute gradients (4 and 5).
bool NeedsGradientStart(int fieldMode);

// The linear step of an absolute-gradient fit: the moment along the Earth's field (its size
// taken positive, since the values do not change sign with it) and the background, stored in the
// objects and as the tables' computed values. Returns 1 with *rms the RMS of the residuals at
// the start, or 0 (nothing changed) when the step could not run, for example when the moment is
// fixed.
int FitGradientStart(CMagFitProblem& problem, CMagDipole* dipole, double* rms);

#endif
