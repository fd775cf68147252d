#include "StoreTestValues.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "OutputTable.h"

DataValue NumberValue(double v, int type, int interpolated) {
  DataValue value;
  value.type = type;
  value.number = v;
  value.interpolated = interpolated;
  return value;
}

DataValue IntegerValue(int v) {
  DataValue value;
  value.type = kIntegerValue;
  value.integer = v;
  return value;
}

std::string OutputTableText(CDataMapStorage& store, MessageCountMap& messages, int* written,
                            TableSeam* seam, int chunkNumber) {
  FILE* f = std::tmpfile();
  EXPECT_NE(nullptr, f);
  if (f == nullptr) return "";
  const int result = WriteOutputTable(messages, seam, store, f, chunkNumber);
  if (written) *written = result;
  std::rewind(f);
  std::string bytes;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}
