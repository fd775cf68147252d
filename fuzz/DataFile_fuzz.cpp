// One data file parsed against a file description: the input is the description block (the
// lines after "start"), a "====" line and the data file.
#include <cstdint>
#include <string>
#include <vector>

#include "BuiltinFunctions.h"
#include "CParsedFile.h"
#include "CStorageBase.h"
#include "FuzzSupport.h"

namespace {

class CountingStore : public CStorageBase {
 public:
  int Add(const std::string&, double, const DataValue&) override { return ++count, 0; }
  long count = 0;
};

int CountRecord(CStorageBase* target, std::string name, double time, DataValue value) {
  return target->Add(name, time, value);
}

const VariableFunctionMap& Functions() {
  static const VariableFunctionMap functions = CreateVariableFunctionRegistry();
  return functions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = FuzzSplit(data, size, 2);
  FuzzFile block = FuzzStream(parts[0]);
  if (!block) return 0;
  std::vector<std::string> errors;
  CParsedFile description(block.get(), errors);
  const std::string path = FuzzTempFile("data.txt", parts[1]);
  CountingStore store;
  std::string errorText;
  description.ParseDataFile(errorText, CountRecord, &store, path, Functions());
  return 0;
}
