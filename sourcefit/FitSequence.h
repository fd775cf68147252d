// The fit of a sourcefit run once its survey table is read: model set-up, the linear step (or the
// -M start moment), the nonlinear step, the result lines and tables on standard output and the
// progress texts and object reports on the message stream.
#ifndef SOURCEFIT_FITSEQUENCE_H
#define SOURCEFIT_FITSEQUENCE_H

#include <cstdio>

#include "SourceFitOptions.h"
#include "SurveyTable.h"

class CMagDataCollection;
class CMagObjectList;

// Runs the fit on the lines the table reader left in collection and list (at least one point)
// and returns the exit status, 0 after a normal run and after every error stop.
int RunFitSequence(const SourceFitOptions& options, const SurveyTableSummary& table,
                   CMagDataCollection* collection, CMagObjectList* list, FILE* out,
                   FILE* messages);

#endif
