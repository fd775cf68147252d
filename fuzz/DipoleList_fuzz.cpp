// The dipole list file of sourcefit (-Dipoles). The first byte chooses the field mode.
#include <cstdint>
#include <cstdio>
#include <string>

#include "CMagObjectList.h"
#include "DipoleList.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path =
      FuzzTempFile("dipoles.txt", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) return 0;
  CMagObjectList list;
  ReadDipoles(path.c_str(), &list, 1 + data[0] % 5, sink);
  return 0;
}
