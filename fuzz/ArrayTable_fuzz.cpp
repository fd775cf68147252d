// The multichannel survey table of arrayfit. The first byte chooses the channel count (1 to 10)
// and the layout with a dropped sixth value per channel.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ArraySurveyTable.h"
#include "CMagArray.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ArrayFitOptions options;
  options.channels = 1 + data[0] % 10;
  options.skipTsynt = (data[0] >> 4) & 1;
  FuzzFile table = FuzzStream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!table || !sink) return 0;
  CMagArray array;
  ArrayTableSummary summary;
  ReadArraySurveyTable(table.get(), options, &array, &summary, sink);
  return 0;
}
