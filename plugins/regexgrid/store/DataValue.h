// The values of the record store: one typed value, the row that holds one value per variable, and
// the collected failure messages of a run.
#ifndef REGEXGRID_STORE_DATAVALUE_H
#define REGEXGRID_STORE_DATAVALUE_H

#include <map>
#include <string>

// Type code carried by every value. Other codes are stored unchanged but never interpolated.
enum DataValueType : int {
  kNumberValue = 0,
  kIntegerValue = 1,
  kTextValue = 2,
  kAngle180Value = 3,  // degrees, kept within -180..180
  kAngle360Value = 4   // degrees, kept within 0..360
};

// One value, copied by value. Only the field of its type is meaningful; the others stay 0/empty.
struct DataValue {
  int type = kNumberValue;
  int interpolated = 0;  // 1 when produced by interpolation
  double number = 0.0;   // types 0, 3 and 4
  int integer = 0;       // type 1
  std::string text;      // type 2
};

// True for the types whose value lives in `number` (number and both angle types).
inline bool IsNumericType(int type) {
  return type == kNumberValue || type == kAngle180Value || type == kAngle360Value;
}

// Message text -> count: the failures a run collects for its summary.
using MessageCountMap = std::map<std::string, int>;

// Enters a message with count 1, or increments it when already present.
inline void CountMessage(MessageCountMap& messages, const std::string& text) {
  ++messages[text];
}

// The row and the row map, built on the values above.
#include "DataRow.h"

#endif
