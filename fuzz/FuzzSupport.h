// Helpers shared by the fuzz targets: the input as a NUL-terminated text, as an open stream, as a
// file on disk, and cut into parts at a separator line.
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct FuzzFileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FuzzFile = std::unique_ptr<FILE, FuzzFileCloser>;

// A read-only stream over the bytes (NUL bytes included).
FuzzFile FuzzStream(const std::string& bytes);

// Writes the bytes to a file of this process alone (one per tag, rewritten on every call) and
// returns its path.
std::string FuzzTempFile(const std::string& tag, const std::string& bytes);

// Cuts the bytes at every line that is exactly "====" (the separator line itself is dropped);
// missing parts are empty.
std::vector<std::string> FuzzSplit(const uint8_t* data, std::size_t size, std::size_t parts);

#endif
