// polytrace: writes the shapes of a shapefile as line overlay text or a numbered point list.
#include <cstdio>

#include "PolytraceRun.h"

int main(int argc, char** argv)
{
    return RunPolytrace(argc, argv, stdout, stderr);
}
