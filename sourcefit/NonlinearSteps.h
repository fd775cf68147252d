// The nonlinear step of a sourcefit run and the warnings on what it found.
//
// With free line shifts the step is two solver runs: first with the shifts held at 0, so that
// the source settles where the lines as recorded put it, then with the shifts free from that
// result. Started with everything free, a fit can pull an edge line far away from the anomaly
// and stop there, worse than the fit without shifts; from the held result it cannot end worse.
#ifndef SOURCEFIT_NONLINEARSTEPS_H
#define SOURCEFIT_NONLINEARSTEPS_H

#include <cstdio>
#include <vector>

#include "FitEnd.h"

class CMagDataCollection;
class CMagDipole;
class CMagFitProblem;
class CMagObjectList;

// Runs the nonlinear step with the derivative option and the evaluation limit of the command
// line (a limit above 0 holds for all runs together), storing parameters, errors and computed
// values, and writes the closing text of the last run to messages. With gradientPrefit (the
// dipole of an absolute finite gradient fit) the first run fits the absolute gradient instead,
// with analytic derivatives, and the fit of the data's own mode starts from its result. The
// second run is left out when no shift is free and there is no prefit, when a stop was asked
// for, or when the first run used up the limit. Returns how the step ended: as its last run
// ended, or, when a planned run was left out, at the evaluation limit or interrupted.
// *evaluations, when given, gets the residual evaluations the runs made together.
//
// runs lets a caller look at the first run's end before it goes on: FirstOnly makes the first run
// alone (none when none is planned) and returns as it ended; SecondOnly makes the second alone,
// from the values as they stand.
enum class StepRuns { Both, FirstOnly, SecondOnly };
FitEnd RunNonlinearSteps(CMagFitProblem& problem, CMagDataCollection* collection,
                         int derivativeOption, int evaluationLimit, FILE* messages,
                         CMagDipole* gradientPrefit = nullptr, int* evaluations = nullptr,
                         StepRuns runs = StepRuns::Both);

// Puts every data set of the collection in field mode `mode`, or with modes, in the modes it
// lists (as this returned them before); returns the modes the sets had.
std::vector<int> SetFieldModes(CMagDataCollection* collection, const std::vector<int>* modes,
                               int mode);

// The warnings on a fit that cannot be right, one line each on messages: every fitted line shift
// longer than the survey's extent (the larger side of the box around all points); every line
// whose fitted shift has a standard error above a fiftieth of the line's length (the diagonal of
// its box), which the data do not determine, with one line counting them; every dipole of the list
// that lies above the shallowest sensor; every vertex of a pipe at or above the shallowest sensor
// near it, and every vertex where the pipe turns back by more than 90 degrees.
void WarnImplausibleFit(CMagDataCollection* collection, CMagObjectList* list, FILE* messages);

#endif
