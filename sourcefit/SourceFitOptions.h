// The command line of sourcefit: the option values of one run, the option walk and the usage text.
#ifndef SOURCEFIT_SOURCEFITOPTIONS_H
#define SOURCEFIT_SOURCEFITOPTIONS_H

#include <cstdio>
#include <string>
#include <vector>

// One -Fix: nonlinear parameter number and the value to fix it at.
struct SourceFitFix {
    int parameter = 0;
    double value = 0.0;  // kSourceFitFixCurrent: fix at the current value
};

// -Fix without "_value": fix the parameter at the value it has.
constexpr double kSourceFitFixCurrent = 999999.0;

struct SourceFitOptions {
    double inclination = 65.6;    // -I, degrees
    double declination = -12.27;  // -D, degrees
    double startDepth = 2.0;      // -Z, metres, z positive down; also the pipe depth
    int backgroundOrder = -1;     // -Bg: 0 level, 1 plane, 2 quadratic, anything else none
    std::string targetName;       // -Tg: name field of the "#POS" lines
    int shiftFlag = 0;            // -S
    double gradientDirection[3] = {0.0, 0.0, 1.0};  // -G nx ny nz
    int fieldMode = 1;            // FieldMode after the walk
    int derivativeOption = 3;     // -Deriv, 1..3 after the walk
    int inducedFlag = 0;          // -Ind
    int finiteFlag = 0;           // -Finite
    double separation = 1.0;      // -Finite / -AbsFiniteGrad, metres
    double azimuth = 90.0;        // -Az, local X axis azimuth, degrees
    int pointDirections = 0;      // -CustomGradient
    std::string fixedLineName;    // -FixedLine
    int evaluationLimit = 10000;  // -niter (MAXFEV)
    int zMomentFlag = 0;          // -M
    double zMomentValue = 100.0;  // -M value in the internal unit (the number given x 0.1)
    int pipeFlag = 0;             // -Pipe
    std::string pipeFile;         // -Pipe
    std::string overlayRoot;      // -Pipeout
    int pipeFree = 0;             // -PipeFree: interior vertices may slide along the pipe
    std::string syntheticGridFile;  // -SyntGrid
    std::string dipoleFile;       // -Dipoles
    int linearOnly = 0;           // -LinearOnly
    std::vector<SourceFitFix> fixes;  // -Fix, in command-line order
};

// What the walk has to say about the command line besides its values, in command-line order:
// "Unknown option ... ignored" once for each unknown option and, when a value is not the number
// its option needs (or a separation is not above 0), one "... Stop." line, after which the run
// ends before the survey table is read.
struct SourceFitOptionMessages {
    std::vector<std::string> lines;
    bool stop = false;
    bool help = false;  // "-h" or "--help" where an option stands: the walk ends there
};

// Walks argv[1..argc-1] into options (which should start at its defaults). Arguments without a
// leading '-' are ignored; unknown options are ignored and named in messages; an option takes
// its value arguments whatever they look like; an option whose values are not all there is
// ignored. Numbers must read whole and finite; whole-number options (-Bg, -Deriv, -niter, the
// parameter number of -Fix) take a finite number without a fraction. The walk ends at the first
// value that fails (messages->stop).
void ParseSourceFitOptions(int argc, const char* const* argv, SourceFitOptions* options,
                           SourceFitOptionMessages* messages = nullptr);

// The "... Stop." message for a combination of options the program cannot fit, when options ask
// for one; empty otherwise. Such a run stops before it reads its survey table.
std::string UnsupportedOption(const SourceFitOptions& options);

// The usage text; programName stands in its first line.
void PrintSourceFitUsage(FILE* f, const char* programName);

#endif
