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

void ParseSourceFitOptions(int argc, const char* const* argv, SourceFitOptions* options)
{
    SourceFitOptions& o = *options;
    int gradientMode = kModeTotalField;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr || arg[0] != '-')
            continue;
        // Values of an option are the next arguments, whatever they look like. When they are not
        // all there, the option is ignored and the walk goes on with the next argument.
        auto has = [&](int count) { return i + count < argc; };
        auto is = [&](const char* name) { return std::strcmp(arg, name) == 0; };
        const char* value = has(1) ? argv[i + 1] : nullptr;

        if (is("-I")) {
            if (!has(1)) continue;
            o.inclination = TextToDouble(value);
            ++i;
        } else if (is("-D")) {
            if (!has(1)) continue;
            o.declination = TextToDouble(value);
            ++i;
        } else if (is("-Z")) {
            if (!has(1)) continue;
            o.startDepth = TextToDouble(value);
            ++i;
        } else if (is("-Bg")) {
            if (!has(1)) continue;
            o.backgroundOrder = TextToInt(value);
            ++i;
        } else if (is("-Tg")) {
            if (!has(1)) continue;
            o.targetName = value;
            ++i;
        } else if (is("-S")) {
            o.shiftFlag = 1;
        } else if (is("-G")) {
            if (!has(3)) continue;
            for (int k = 0; k < 3; ++k)
                o.gradientDirection[k] = TextToDouble(argv[i + 1 + k]);
            gradientMode = kModeGradient;
            i += 3;
        } else if (is("-Deriv")) {
            if (!has(1)) continue;
            o.derivativeOption = TextToInt(value);
            ++i;
        } else if (is("-Ind")) {
            o.inducedFlag = 1;
        } else if (is("-Finite")) {
            if (!has(1)) continue;
            o.finiteFlag = 1;
            o.separation = TextToDouble(value);
            ++i;
        } else if (is("-AbsGrad")) {
            gradientMode = kModeAbsGradient;
        } else if (is("-AbsFiniteGrad")) {
            if (!has(1)) continue;
            o.separation = TextToDouble(value);
            gradientMode = kModeAbsFiniteGradient;
            ++i;
        } else if (is("-Az")) {
            if (!has(1)) continue;
            o.azimuth = TextToDouble(value);
            ++i;
        } else if (is("-CustomGradient")) {
            o.pointDirections = 1;
        } else if (is("-FixedLine")) {
            if (!has(1)) continue;
            o.fixedLineName = value;
            ++i;
        } else if (is("-niter")) {
            if (!has(1)) continue;
            o.evaluationLimit = TextToInt(value);
            ++i;
        } else if (is("-M")) {
            if (!has(1)) continue;
            o.zMomentFlag = 1;
            o.zMomentValue = TextToDouble(value) * 0.1;  // cgs to the internal unit
            ++i;
        } else if (is("-Pipe")) {
            if (!has(1)) continue;
            o.pipeFlag = 1;
            o.pipeFile = value;
            ++i;
        } else if (is("-Pipeout")) {
            if (!has(1)) continue;
            o.overlayRoot = value;
            ++i;
        } else if (is("-SyntGrid")) {
            if (!has(1)) continue;
            o.syntheticGridFile = value;
            ++i;
        } else if (is("-AnnotInterval")) {
            if (!has(1)) continue;
            ++i;  // accepted for compatibility; it changes nothing
        } else if (is("-Dipoles")) {
            if (!has(1)) continue;
            o.dipoleFile = value;
            ++i;
        } else if (is("-LinearOnly")) {
            o.linearOnly = 1;
        } else if (is("-Fix")) {
            if (!has(1)) continue;
            SourceFitFix fix;
            fix.parameter = TextToInt(value);
            const char* underscore = std::strchr(value, '_');
            fix.value = underscore != nullptr ? TextToDouble(underscore + 1) : kSourceFitFixCurrent;
            o.fixes.push_back(fix);
            ++i;
        }
    }
    o.fieldMode = o.finiteFlag ? kModeFiniteGradient : gradientMode;
    if (o.derivativeOption < 1 || o.derivativeOption > 3)
        o.derivativeOption = 1;
}
