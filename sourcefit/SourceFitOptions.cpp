#include "SourceFitOptions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ConsoleControl.h"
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
    "-Pipe file    - Use pipe object. File holds x1 y1 q x2 y2 (q unused, depth from -Z)\n",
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

// How an option's value arguments are read: as text; as finite numbers; as finite numbers
// without a fraction (in the int range); or as -Fix's "k" or "k_v".
enum class ValueKind { None, Text, Number, WholeNumber, Fix };

// What the walk keeps besides the option values: the field mode of the last gradient option and
// which option gave the separation last, with its text.
struct WalkState {
    SourceFitOptions& o;
    int gradientMode;
    const char* separationOption;
    const char* separationText;
};

// One option: its exact name, how many arguments it takes as values and how they are read, and
// what it sets. number holds the values read as numbers (for -Fix: k, then v).
struct OptionRule {
    const char* name;
    int valueCount;
    ValueKind kind;
    void (*apply)(WalkState& s, const char* const* v, const double* number);
};

void SetSeparation(WalkState& s, const char* option, const char* text, double value)
{
    s.o.separation = value;
    s.separationOption = option;
    s.separationText = text;
}

const OptionRule kOptionRules[] = {
    {"-I", 1, ValueKind::Number,
     [](WalkState& s, const char* const*, const double* n) { s.o.inclination = n[0]; }},
    {"-D", 1, ValueKind::Number,
     [](WalkState& s, const char* const*, const double* n) { s.o.declination = n[0]; }},
    {"-Z", 1, ValueKind::Number,
     [](WalkState& s, const char* const*, const double* n) { s.o.startDepth = n[0]; }},
    {"-Bg", 1, ValueKind::WholeNumber, [](WalkState& s, const char* const*, const double* n) {
         s.o.backgroundOrder = static_cast<int>(n[0]);
     }},
    {"-Tg", 1, ValueKind::Text,
     [](WalkState& s, const char* const* v, const double*) { s.o.targetName = v[0]; }},
    {"-S", 0, ValueKind::None,
     [](WalkState& s, const char* const*, const double*) { s.o.shiftFlag = 1; }},
    {"-G", 3, ValueKind::Number, [](WalkState& s, const char* const*, const double* n) {
         for (int k = 0; k < 3; ++k)
             s.o.gradientDirection[k] = n[k];
         s.gradientMode = kModeGradient;
     }},
    {"-Deriv", 1, ValueKind::WholeNumber, [](WalkState& s, const char* const*, const double* n) {
         s.o.derivativeOption = static_cast<int>(n[0]);
     }},
    {"-Ind", 0, ValueKind::None,
     [](WalkState& s, const char* const*, const double*) { s.o.inducedFlag = 1; }},
    {"-Finite", 1, ValueKind::Number, [](WalkState& s, const char* const* v, const double* n) {
         s.o.finiteFlag = 1;
         SetSeparation(s, "-Finite", v[0], n[0]);
     }},
    {"-AbsGrad", 0, ValueKind::None,
     [](WalkState& s, const char* const*, const double*) { s.gradientMode = kModeAbsGradient; }},
    {"-AbsFiniteGrad", 1, ValueKind::Number,
     [](WalkState& s, const char* const* v, const double* n) {
         SetSeparation(s, "-AbsFiniteGrad", v[0], n[0]);
         s.gradientMode = kModeAbsFiniteGradient;
     }},
    {"-Az", 1, ValueKind::Number,
     [](WalkState& s, const char* const*, const double* n) { s.o.azimuth = n[0]; }},
    {"-CustomGradient", 0, ValueKind::None,
     [](WalkState& s, const char* const*, const double*) { s.o.pointDirections = 1; }},
    {"-FixedLine", 1, ValueKind::Text,
     [](WalkState& s, const char* const* v, const double*) { s.o.fixedLineName = v[0]; }},
    {"-niter", 1, ValueKind::WholeNumber, [](WalkState& s, const char* const*, const double* n) {
         s.o.evaluationLimit = static_cast<int>(n[0]);
     }},
    {"-M", 1, ValueKind::Number, [](WalkState& s, const char* const*, const double* n) {
         s.o.zMomentFlag = 1;
         s.o.zMomentValue = n[0] * 0.1;  // cgs to the internal unit
     }},
    {"-Pipe", 1, ValueKind::Text, [](WalkState& s, const char* const* v, const double*) {
         s.o.pipeFlag = 1;
         s.o.pipeFile = v[0];
     }},
    {"-PipeFree", 0, ValueKind::None,
     [](WalkState& s, const char* const*, const double*) { s.o.pipeFree = 1; }},
    {"-Pipeout", 1, ValueKind::Text,
     [](WalkState& s, const char* const* v, const double*) { s.o.overlayRoot = v[0]; }},
    {"-SyntGrid", 1, ValueKind::Text,
     [](WalkState& s, const char* const* v, const double*) { s.o.syntheticGridFile = v[0]; }},
    // Accepted for compatibility: its value is not read, since it changes nothing.
    {"-AnnotInterval", 1, ValueKind::Text, [](WalkState&, const char* const*, const double*) {}},
    {"-Dipoles", 1, ValueKind::Text,
     [](WalkState& s, const char* const* v, const double*) { s.o.dipoleFile = v[0]; }},
    {"-LinearOnly", 0, ValueKind::None,
     [](WalkState& s, const char* const*, const double*) { s.o.linearOnly = 1; }},
    {"-Fix", 1, ValueKind::Fix, [](WalkState& s, const char* const*, const double* n) {
         SourceFitFix fix;
         fix.parameter = static_cast<int>(n[0]);
         fix.value = n[1];
         s.o.fixes.push_back(fix);
     }},
};

// A finite number without a fraction that an int holds.
bool ReadWholeNumber(const char* text, double* value)
{
    return ReadFiniteNumber(text, value) && *value == std::floor(*value) &&
           *value >= static_cast<double>(INT_MIN) && *value <= static_cast<double>(INT_MAX);
}

// -Fix's value: "k" (fix at the current value) or "k_v", k a whole number and v, the text after
// the first underscore, a finite number.
bool ReadFixValue(const char* text, double number[2])
{
    const char* underscore = std::strchr(text, '_');
    if (!underscore) {
        number[1] = kSourceFitFixCurrent;
        return ReadWholeNumber(text, &number[0]);
    }
    const std::string k(text, static_cast<std::size_t>(underscore - text));
    return ReadWholeNumber(k.c_str(), &number[0]) && ReadFiniteNumber(underscore + 1, &number[1]);
}

// Reads the values of rule into number; the "... Stop." text for the first one that fails, or an
// empty text when all read.
std::string ReadValues(const OptionRule& rule, const char* const* v, double number[3])
{
    switch (rule.kind) {
    case ValueKind::Number:
        for (int k = 0; k < rule.valueCount; ++k)
            if (!ReadFiniteNumber(v[k], &number[k]))
                return FormatText("Option %s needs a finite number, not \"%s\". Stop.\n",
                                  rule.name, v[k]);
        return std::string();
    case ValueKind::WholeNumber:
        if (!ReadWholeNumber(v[0], &number[0]))
            return FormatText("Option %s needs a whole number, not \"%s\". Stop.\n", rule.name,
                              v[0]);
        return std::string();
    case ValueKind::Fix:
        if (!ReadFixValue(v[0], number))
            return FormatText("Option %s needs number or number_value (a whole parameter number, "
                              "a finite value), not \"%s\". Stop.\n",
                              rule.name, v[0]);
        return std::string();
    default:
        return std::string();
    }
}

// Combinations of options the program cannot fit: a run asking for one stops before its table is
// read. The segmented pipe has no finite-difference gradient (modes 3 and 5): its model would be
// zero there and the fit would report the background alone as a result.
struct Unsupported {
    const char* message;
    bool (*asked)(const SourceFitOptions& o);
};

const Unsupported kUnsupported[] = {
    {"Pipe-line models (-Pipe) can not be fitted to finite gradients (-Finite, -AbsFiniteGrad). "
     "Stop.\n",
     [](const SourceFitOptions& o) { return o.pipeFlag && (o.fieldMode == 3 || o.fieldMode == 5); }},
};

}  // namespace

void ParseSourceFitOptions(int argc, const char* const* argv, SourceFitOptions* options,
                           SourceFitOptionMessages* messages)
{
    SourceFitOptionMessages ownMessages;
    SourceFitOptionMessages& said = messages ? *messages : ownMessages;
    std::vector<std::string> unknown;
    WalkState state = {*options, kModeTotalField, nullptr, nullptr};
    for (int i = 1; i < argc && !said.stop; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr || arg[0] != '-')
            continue;
        const OptionRule* match = nullptr;
        for (const OptionRule& rule : kOptionRules)
            if (std::strcmp(arg, rule.name) == 0) {
                match = &rule;
                break;
            }
        if (!match && IsHelpRequest(arg)) {
            said.help = true;
            break;
        }
        if (!match) {
            if (std::find(unknown.begin(), unknown.end(), arg) == unknown.end()) {
                unknown.push_back(arg);
                said.lines.push_back(FormatText("Unknown option %s ignored\n", arg));
            }
            continue;
        }
        // The values are the next arguments, whatever they look like. When they are not all
        // there the option is ignored, and the walk goes on with the next argument.
        if (i + match->valueCount >= argc)
            continue;
        const char* const* values = argv + i + 1;
        i += match->valueCount;
        double number[3] = {0.0, 0.0, 0.0};
        const std::string failed = ReadValues(*match, values, number);
        if (!failed.empty()) {
            said.lines.push_back(failed);
            said.stop = true;
            break;
        }
        match->apply(state, values, number);
    }
    options->fieldMode = options->finiteFlag ? kModeFiniteGradient : state.gradientMode;
    if (options->derivativeOption < 1 || options->derivativeOption > 3)
        options->derivativeOption = 1;
    // The finite modes divide by the separation: 0 or less would make the whole model 0.
    const bool finiteMode = options->fieldMode == kModeFiniteGradient ||
                            options->fieldMode == kModeAbsFiniteGradient;
    if (!said.stop && finiteMode && !(options->separation > 0.0)) {
        said.lines.push_back(FormatText("Option %s needs a separation above 0, not \"%s\". Stop.\n",
                                        state.separationOption ? state.separationOption : "-Finite",
                                        state.separationText ? state.separationText : ""));
        said.stop = true;
    }
}

std::string UnsupportedOption(const SourceFitOptions& options)
{
    for (const Unsupported& entry : kUnsupported)
        if (entry.asked(options)) return entry.message;
    return std::string();
}
