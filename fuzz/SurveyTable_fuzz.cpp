// The survey table of sourcefit. The first byte chooses the field mode, the per-point direction
// layout and a fixed line name; the rest is the table.
#include <cstdint>
#include <cstdio>
#include <string>

#include "CMagDataCollection.h"
#include "CMagObjectList.h"
#include "FuzzSupport.h"
#include "SourceFitOptions.h"
#include "SurveyTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SourceFitOptions options;
  options.fieldMode = 1 + data[0] % 5;
  options.pointDirections = (data[0] >> 3) & 1;
  if (data[0] & 0x10) options.fixedLineName = "L1";
  FuzzFile table = FuzzStream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!table || !sink) return 0;

  // In this order, so that the list releases its members before the collection does.
  CMagDataCollection collection;
  CMagObjectList objects;
  SurveyTableSummary summary;
  ReadSurveyTable(table.get(), options, &collection, &objects, &summary, sink);
  return 0;
}
