// Output files that would replace an input of the same run: a synthetic grid or an overlay file
// written over the dipole list, the pipe-line file or the survey table on standard input.
#ifndef SOURCEFIT_OUTPUTCLASH_H
#define SOURCEFIT_OUTPUTCLASH_H

#include <string>

#include "SourceFitOptions.h"

// The "... Stop." message naming the first output file of the run that is one of the files it
// reads (compared by device and inode, standard input included), or empty. Only outputs that
// already exist and inputs that are regular files can clash. inputDescriptor is the survey
// table's descriptor (standard input, 0).
std::string OutputClash(const SourceFitOptions& options, int inputDescriptor = 0);

#endif
