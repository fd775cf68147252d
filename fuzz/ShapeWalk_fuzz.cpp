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
  // An index whose header claims far more records than it holds makes shapelib allocate arrays
  // for the claimed count (1.2 GB for a 217-byte input) before it refuses the file; the
  // sanitizer's allocator fills them, 14 s an input here against 0.02 s in polytrace itself.
  // Claims up to a megabyte beyond the part still run.
  const std::string& index = parts[1];
  if (index.size() >= 28) {
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(index[i])); };
    const std::uint64_t claimed =
        2 * static_cast<std::uint64_t>(((byte(24) & 0x7F) << 24) | (byte(25) << 16) | (byte(26) << 8) | byte(27));
    if (claimed > index.size() + (1u << 20)) return 0;
  }
  const bool utm = size & 1;
  const std::string shp = FuzzTempFile("shape.shp", parts[0]);
  FuzzTempFile("shape.shx", parts[1]);
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) return 0;
  const char* argv[] = {"polytrace", shp.c_str(), "BLUE", "1", utm ? "UTM" : "GEO", "500000", "10"};
  RunPolytrace(7, argv, sink, sink);
  return 0;
}
