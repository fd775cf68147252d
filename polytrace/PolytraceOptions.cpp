#include "PolytraceOptions.h"

#include <cstring>

#include "NumberText.h"

PolytraceArguments ParsePolytraceArguments(int argc, const char* const* argv, PolytraceOptions* options)
{
    *options = PolytraceOptions();
    if (argc < 5)
        return PolytraceArguments::TooFew;
    options->shapeFile = argv[1];
    options->colour = argv[2];
    options->thickness = TextToInt(argv[3]);
    options->utm = std::strcmp(argv[4], "UTM") == 0;
    if (options->utm) {
        if (argc < 7)
            return PolytraceArguments::TooFew;
        options->xfalse = TextToDouble(argv[5]);
        options->yfalse = TextToDouble(argv[6]);
    }
    if (options->colour.size() > kMaxColourLength)
        return PolytraceArguments::ColourTooLong;
    return PolytraceArguments::Ok;
}

void PrintPolytraceUsage(FILE* out)
{
    PrintText(out,
              "polytrace shp_file color thickness GEO|UTM xfalse yfalse > output_file\n"
              "Writes the shapes of a shapefile as line overlay text: one polyline per part of\n"
              "every line, polygon or multipoint shape. A file of points becomes a numbered\n"
              "point list instead (\"n, x, y\" per point).\n"
              "  shp_file       the shapefile (its .shp and .shx files)\n"
              "  color          colour name of every polyline, at most %d characters\n"
              "  thickness      line thickness, a whole number\n"
              "  GEO|UTM        UTM: projected metres, two decimals; anything else: GEO, degrees,\n"
              "                 nine decimals\n"
              "  xfalse yfalse  UTM only: added to every x and every y\n",
              static_cast<int>(kMaxColourLength));
}

const char* PolytraceModeName(const PolytraceOptions& options)
{
    return options.utm ? "UTM" : "GEO";
}
