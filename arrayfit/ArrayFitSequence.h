// One arrayfit run once its options are parsed: the model objects, the multichannel table, the
// three fit steps (a linear step with the source held at zero, a linear step with it free, then
// the Levenberg-Marquardt step), the target summary and the table with the computed values.
#ifndef ARRAYFIT_ARRAYFITSEQUENCE_H
#define ARRAYFIT_ARRAYFITSEQUENCE_H

#include <cstdio>
#include <functional>

#include "ArrayFitOptions.h"

// a / b, or 0.0 when b is 0 and the ratio has no meaning.
double FitRatio(double a, double b);

// Reads the table from in, fits, writes the results on out and progress, diagnostics and object
// reports on messages. After the two input errors ("WRONG NUMBER OF CHANNELS!" and "NO DATA POINTS
// LOADED!") waitForKey is called once (the program waits for a key press on the terminal).
// Returns the exit status: 0 on every path, the error stops included.
int RunArrayFit(const ArrayFitOptions& options, FILE* in, FILE* out, FILE* messages,
                const std::function<void()>& waitForKey);

#endif
