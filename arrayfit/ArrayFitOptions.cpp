#include "ArrayFitOptions.h"

#include <cmath>
#include <cstring>

#include "ConsoleControl.h"
#include "NumberText.h"

namespace {

const char* const kUsageLines[] = {
    "-I    number  -  Inclination, degrees\n",
    "-D    number  -  Declination, degrees\n",
    "-Ch   number  - number of channels [2] \n",
    "-Z    number  - initial depth below sea bottom, m [2 m]\n",
    "-Bg   number  - background order (0, 1 or 2) [1]\n",
    "-Zfix         - all data has fixed Z\n",
    "-dm   number  - smooth depth order [1.e-3]\n",
    "-S          - shift all profiles except first\n",
    "-Az   number  - Local X axis azimuth [90]\n",
    "-Ind        - Induced only\n",
    "-Mono       - Use monopole in place of dipole\n",
    "-SkipTsynt  - work on file with X Y Z, ALT, T Tsynt\n",
};

// One option: its exact name, whether it takes a value, and what it sets. A number option names
// the field that must hold a finite number.
struct OptionRule {
    const char* name;
    bool takesValue;
    double ArrayFitOptions::*number;
    void (*apply)(ArrayFitOptions& o, const char* value);
};

const OptionRule kOptionRules[] = {
    {"-I", true, &ArrayFitOptions::inclination, nullptr},
    {"-D", true, &ArrayFitOptions::declination, nullptr},
    {"-Ch", true, nullptr, [](ArrayFitOptions& o, const char* v) { o.channels = TextToInt(v); }},
    {"-Z", true, &ArrayFitOptions::startDepth, nullptr},
    {"-Bg", true, nullptr, [](ArrayFitOptions& o, const char* v) { o.backgroundOrder = TextToInt(v); }},
    {"-dm", true, &ArrayFitOptions::smoothWeight, nullptr},
    {"-S", false, nullptr, [](ArrayFitOptions& o, const char*) { o.shiftFlag = 1; }},
    {"-Zfix", false, nullptr, [](ArrayFitOptions& o, const char*) { o.fixedZ = 1; }},
    {"-Mono", false, nullptr, [](ArrayFitOptions& o, const char*) { o.monopole = 1; }},
    {"-Az", true, &ArrayFitOptions::azimuth, nullptr},
    {"-Ind", false, nullptr, [](ArrayFitOptions& o, const char*) { o.induced = 1; }},
    {"-SkipTsynt", false, nullptr, [](ArrayFitOptions& o, const char*) { o.skipTsynt = 1; }},
};

}  // namespace

void PrintArrayFitUsage(FILE* f, const char* programName)
{
    PrintText(f, "\nUsage: %s -I val -D val -Ch val -Bg val -Z val -dm val < input > output\n",
              programName != nullptr ? programName : "arrayfit");
    for (const char* line : kUsageLines) fputs(line, f);
}

std::string ParseArrayFitOptions(int argc, const char* const* argv, ArrayFitOptions* options)
{
    std::string stop;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr || arg[0] != '-') continue;
        if (IsHelpRequest(arg)) {
            options->help = 1;
            return std::string();  // the usage text answers whatever else the line holds
        }
        for (const OptionRule& rule : kOptionRules) {
            if (std::strcmp(arg, rule.name) != 0) continue;
            const char* value = nullptr;
            if (rule.takesValue) {
                // A value option given last has no value: it is ignored.
                if (i + 1 >= argc) break;
                value = argv[++i];
            }
            if (rule.number != nullptr) {
                double v = 0.0;
                if (ReadFiniteNumber(value, &v))
                    options->*rule.number = v;
                else if (stop.empty())
                    stop = FormatText("Option %s needs a finite number, not \"%s\". Stop.\n",
                                      rule.name, value);
            } else {
                rule.apply(*options, value);
            }
            break;
        }
    }
    if (stop.empty() && (options->channels < 1 || options->channels > kMaxArrayChannels))
        stop = FormatText("The number of channels (-Ch %d) must be 1 to %d. Stop.\n",
                          options->channels, kMaxArrayChannels);
    return stop;
}
