// polytrace's walk over a shapefile: the input is the .shp file, a "====" line and the .shx
// file. An input of odd length runs in UTM mode with offsets, an even one in GEO mode.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PolytraceRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = FuzzSplit(data, size, 2);
  const bool utm = size & 1;
  const std::string shp = FuzzTempFile("shape.shp", parts[0]);
  FuzzTempFile("shape.shx", parts[1]);
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) return 0;
  const char* argv[] = {"polytrace", shp.c_str(), "BLUE", "1", utm ? "UTM" : "GEO", "500000", "10"};
  RunPolytrace(7, argv, sink, sink);
  return 0;
}
