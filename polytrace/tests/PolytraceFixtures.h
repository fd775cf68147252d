// Shapefiles for the tests (written with shapelib's writer, or packed byte by byte) and runs of
// polytrace, in this process or as the built program.
#ifndef POLYTRACE_TESTS_POLYTRACEFIXTURES_H
#define POLYTRACE_TESTS_POLYTRACEFIXTURES_H

#include <string>
#include <vector>

// A folder of its own for the running test, under the build folder, emptied on first use.
std::string TestFolder();

struct ShapeSpec {
    int type;                     // SHPT_* of this record (SHPT_NULL for a null shape)
    std::vector<double> x, y, z;  // z only for the Z types
    std::vector<int> partStarts;  // empty for points and multipoints
};

// Writes folder/name.shp and .shx of the file type with shapelib; returns folder/name.
std::string WriteShapefile(const std::string& name, int fileType, const std::vector<ShapeSpec>& shapes);

// Packs a .shp/.shx pair by hand for points (type 1) and polylines (type 3) as the format lays them
// out (big-endian file code, lengths and record numbers; little-endian everything else). Returns
// folder/name.
std::string PackShapefile(const std::string& name, int fileType, const std::vector<ShapeSpec>& shapes);

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// RunPolytrace with "polytrace" as argv[0] and the arguments, on temporary streams.
RunResult RunInProcess(const std::vector<std::string>& args);

// The built program; stdoutPath, when given, is opened as its standard output instead of a file
// that the result reads back.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "");

std::string ReadWholeFile(const std::string& path);

#endif
