// The command line of arrayfit: the option values of one run, the option walk and the usage text.
#ifndef ARRAYFIT_ARRAYFITOPTIONS_H
#define ARRAYFIT_ARRAYFITOPTIONS_H

#include <cstdio>
#include <string>

// Most channels a record may hold.
constexpr int kMaxArrayChannels = 10;

struct ArrayFitOptions {
    double inclination = 65.6;    // -I, degrees
    double declination = -12.27;  // -D, degrees
    int channels = 2;             // -Ch, channels per record, 1..10
    double startDepth = 2.0;      // -Z, start depth of the source below the sea bottom, m
    int backgroundOrder = 1;      // -Bg: 2 quadratic, 0 constant level only, anything else a plane
    double smoothWeight = 0.001;  // -dm, weight of the depth smoothing; smoothing only when > 0
    int shiftFlag = 0;            // -S: a free level for every channel but the first
    int fixedZ = 0;               // -Zfix: the background has no z term
    int monopole = 0;             // -Mono: fit a monopole instead of a dipole; no target line
    double azimuth = 90.0;        // -Az, azimuth of the local X axis, degrees
    int induced = 0;              // -Ind: the dipole's moment lies along the Earth's field
    int skipTsynt = 0;            // -SkipTsynt: every channel group has a sixth value, dropped
    int help = 0;                 // -h or --help: the usage text on standard output, nothing read
};

// Walks argv[1..argc-1] into options (which should start at its defaults). Unknown arguments and
// arguments without a leading '-' are ignored; a value option takes the next argument whatever it
// looks like, and is ignored when it is the last argument. A later option overrides an earlier
// one. "-h" or "--help" where an option stands sets help and ends the walk. Returns an empty
// text, or the "... Stop.\n" message of the first value that cannot be
// used: a number option whose value is not a finite number, or a channel count outside 1..10.
std::string ParseArrayFitOptions(int argc, const char* const* argv, ArrayFitOptions* options);

// The usage text; programName stands in its first line.
void PrintArrayFitUsage(FILE* f, const char* programName);


#endif
