#include "SourceFitOptions.h"

#include <cstring>

#include "NumberText.h"

namespace {

const char* const kUsageLines[] = {
    "-I  number  -  Inclination, degrees\n",
    "-D  number  -  Declination, degrees\n",
    "-Z  number  - initial depth below sea bottom, m [2 m]\n",
    "-Bg number  - background order (0, 1 or 2) [0]\n",
    "-Tg number  - target name\n",
    "-S          - shift all profiles except first\n",
    "-G nx ny nz - use gradient directed as nx, ny, nz\n",
    "-Ind        - assume induced mag. only\n",
    "-Deriv number - DNSL derivative type\n",
    "-Finite number - finite separation for gradient\n",
    "-AbsGrad       - compute for absolute gradient value\n",
    "-AbsFiniteGrad number- compute for absolute finite grad (only along x,y,z)\n",
    "-Az number     - local X axis azimuth\n",
    "-CustomGradient - input file has gradient direction defined in every point\n",
    "-FixedLine name - name of fixed profile (see -S option)\n",
    "-niter number - max number of iterations. Incl. num derivatives [10000]\n",
    "-M number     - Initial value for Z moment (cgs). May be needed for abs. gradient\n",
    "-Pipe file    - Use pipe object. File holds x1 y1 x2 y2 depth\n",
    "-Pipeout  file - root name for pipe line output\n",
    "-SyntGrid file - synthtic grid file\n",
    "-Fix number[_value] - fix nonlinear parameter to the value. Use multiple times\n",
    "-AnnotInterval number - annotation interval for vorlane point file [-1 m]\n",
    "-Dipoles - file with dipoles. Format: x y z is_induced fix_x fix_y fix_z\n",
    "-LinearOnly - do not attempt non-linear inversion.\n",
};

// Field modes chosen by the gradient options; the last one given wins.
constexpr int kModeTotalField = 1;
constexpr int kModeGradient = 2;
constexpr int kModeFiniteGradient = 3;
constexpr int kModeAbsGradient = 4;
constexpr int kModeAbsFiniteGradient = 5;

}  // namespace

void PrintSourceFitUsage(FILE* f, const char* programName)
{
    PrintText(f, "\nUsage: %s -I val -D val -Bg val -Z val < input > output\n",
              programName != nullptr ? programName : "sourcefit");
    for (const char* line : kUsageLines)
        fputs(line, f);
}

namespace {

// What the walk keeps besides the option values: the field mode of the last gradient option.
struct WalkState {
    SourceFitOptions& o;
    int gradientMode;
};

// One option: its exact name, how many arguments it takes as values, and what it sets.
struct OptionRule {
    const char* name;
    int valueCount;
    void (*apply)(WalkState& s, const char* const* v);
};

const OptionRule kOptionRules[] = {
    {"-I", 1, [](WalkState& s, const char* const* v) { s.o.inclination = TextToDouble(v[0]); }},
    {"-D", 1, [](WalkState& s, const char* const* v) { s.o.declination = TextToDouble(v[0]); }},
    {"-Z", 1, [](WalkState& s, const char* const* v) { s.o.startDepth = TextToDouble(v[0]); }},
    {"-Bg", 1, [](WalkState& s, const char* const* v) { s.o.backgroundOrder = TextToInt(v[0]); }},
    {"-Tg", 1, [](WalkState& s, const char* const* v) { s.o.targetName = v[0]; }},
    {"-S", 0, [](WalkState& s, const char* const*) { s.o.shiftFlag = 1; }},
    {"-G", 3, [](WalkState& s, const char* const* v) {
         for (int k = 0; k < 3; ++k)
             s.o.gradientDirection[k] = TextToDouble(v[k]);
         s.gradientMode = kModeGradient;
     }},
    {"-Deriv", 1, [](WalkState& s, const char* const* v) { s.o.derivativeOption = TextToInt(v[0]); }},
    {"-Ind", 0, [](WalkState& s, const char* const*) { s.o.inducedFlag = 1; }},
    {"-Finite", 1, [](WalkState& s, const char* const* v) {
         s.o.finiteFlag = 1;
         s.o.separation = TextToDouble(v[0]);
     }},
    {"-AbsGrad", 0, [](WalkState& s, const char* const*) { s.gradientMode = kModeAbsGradient; }},
    {"-AbsFiniteGrad", 1, [](WalkState& s, const char* const* v) {
         s.o.separation = TextToDouble(v[0]);
         s.gradientMode = kModeAbsFiniteGradient;
     }},
    {"-Az", 1, [](WalkState& s, const char* const* v) { s.o.azimuth = TextToDouble(v[0]); }},
    {"-CustomGradient", 0, [](WalkState& s, const char* const*) { s.o.pointDirections = 1; }},
    {"-FixedLine", 1, [](WalkState& s, const char* const* v) { s.o.fixedLineName = v[0]; }},
    {"-niter", 1, [](WalkState& s, const char* const* v) { s.o.evaluationLimit = TextToInt(v[0]); }},
    {"-M", 1, [](WalkState& s, const char* const* v) {
         s.o.zMomentFlag = 1;
         s.o.zMomentValue = TextToDouble(v[0]) * 0.1;  // cgs to the internal unit
     }},
    {"-Pipe", 1, [](WalkState& s, const char* const* v) {
         s.o.pipeFlag = 1;
         s.o.pipeFile = v[0];
     }},
    {"-Pipeout", 1, [](WalkState& s, const char* const* v) { s.o.overlayRoot = v[0]; }},
    {"-SyntGrid", 1, [](WalkState& s, const char* const* v) { s.o.syntheticGridFile = v[0]; }},
    // Accepted for compatibility: its value changes nothing.
    {"-AnnotInterval", 1, [](WalkState&, const char* const*) {}},
    {"-Dipoles", 1, [](WalkState& s, const char* const* v) { s.o.dipoleFile = v[0]; }},
    {"-LinearOnly", 0, [](WalkState& s, const char* const*) { s.o.linearOnly = 1; }},
    {"-Fix", 1, [](WalkState& s, const char* const* v) {
         SourceFitFix fix;
         fix.parameter = TextToInt(v[0]);
         const char* underscore = std::strchr(v[0], '_');
         fix.value = underscore != nullptr ? TextToDouble(underscore + 1) : kSourceFitFixCurrent;
         s.o.fixes.push_back(fix);
     }},
};

}  // namespace

void ParseSourceFitOptions(int argc, const char* const* argv, SourceFitOptions* options)
{
    WalkState state = {*options, kModeTotalField};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr || arg[0] != '-')
            continue;
        for (const OptionRule& rule : kOptionRules) {
            if (std::strcmp(arg, rule.name) != 0)
                continue;
            // The values are the next arguments, whatever they look like. When they are not all
            // there the option is ignored, and the walk goes on with the next argument.
            if (i + rule.valueCount < argc) {
                rule.apply(state, argv + i + 1);
                i += rule.valueCount;
            }
            break;
        }
    }
    options->fieldMode = options->finiteFlag ? kModeFiniteGradient : state.gradientMode;
    if (options->derivativeOption < 1 || options->derivativeOption > 3)
        options->derivativeOption = 1;
}
