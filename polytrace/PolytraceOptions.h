// The command line of polytrace: positional arguments only.
//   polytrace shp_file color thickness GEO|UTM xfalse yfalse
#ifndef POLYTRACE_POLYTRACEOPTIONS_H
#define POLYTRACE_POLYTRACEOPTIONS_H

#include <cstddef>
#include <cstdio>
#include <string>

// The longest colour name the map program's overlay reader takes.
constexpr std::size_t kMaxColourLength = 99;

struct PolytraceOptions {
    std::string shapeFile;  // as given: shapelib replaces the extension
    std::string colour;
    double thickness = 0.0;  // a whole number, read as atol reads it
    bool utm = false;        // exactly "UTM"; any other text is GEO
    double xfalse = 0.0;     // offsets, read in UTM mode only
    double yfalse = 0.0;
};

enum class PolytraceArguments {
    Ok,
    TooFew,          // fewer arguments than the mode needs: the usage text
    ColourTooLong,   // longer than kMaxColourLength
};

// Reads argv[1..]; options is filled as far as the arguments go.
PolytraceArguments ParsePolytraceArguments(int argc, const char* const* argv, PolytraceOptions* options);

// The usage text: its first line is the command line, then what the arguments do.
void PrintPolytraceUsage(FILE* out);

// "UTM" or "GEO", as written into the polyline headers.
const char* PolytraceModeName(const PolytraceOptions& options);

#endif
