// The pipe-line file of sourcefit (-Pipe): the vertices of a segmented pipe laid out from it.
// The first byte chooses the number of segments (1 to 64).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CMagSegments.h"
#include "FuzzSupport.h"
#include "PipeLineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int segments = 1 + data[0] % 64;
  const std::string path =
      FuzzTempFile("pipe.txt", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) return 0;
  std::unique_ptr<CMagSegments> pipe(new CMagSegments(data[0] & 0x80 ? 1 : 0, segments));
  ReadPipeLine(pipe.get(), path.c_str(), 2.0, segments, sink);
  return 0;
}
