// A whole conversion as the plug-in runs it: the input is a task file (after its "#TASKFILE"
// first line), a "====" line and one data file. The first byte of the task part chooses the
// output form: XYZ line table when it is odd.
#include <cstdint>
#include <string>
#include <vector>

#include "CInterpolPlugin.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = FuzzSplit(data, size, 2);
  const bool xyz = !parts[0].empty() && (static_cast<unsigned char>(parts[0][0]) & 1);
  const std::string task = FuzzTempFile("conversion.task", "#TASKFILE\n" + parts[0]);
  const std::string input = FuzzTempFile("input.log", parts[1]);
  const std::string output = FuzzTempFile(xyz ? "out.xyz" : "out.dat", "");

  CInterpolPlugin plugin;
  const char* names[] = {task.c_str(), input.c_str()};
  plugin.SetInputFiles(names, 2);
  plugin.outputFile = output;
  plugin.RunConversion();
  return 0;
}
