// One polytrace run: reads the shapefile the arguments name and writes its text to out.
#ifndef POLYTRACE_POLYTRACERUN_H
#define POLYTRACE_POLYTRACERUN_H

#include <cstdio>

// argv as main receives it. The usage text and the failures that end the run go to out, as the
// map program's users expect them there; notes about single shapes and a failed write of out go
// to err. Returns the exit status: 0 after a whole run, 1 otherwise.
int RunPolytrace(int argc, const char* const* argv, FILE* out, FILE* err);

#endif
