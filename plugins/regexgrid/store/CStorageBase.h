// The one-operation interface through which parsed values reach any store.
#ifndef REGEXGRID_STORE_CSTORAGEBASE_H
#define REGEXGRID_STORE_CSTORAGEBASE_H

#include <string>

#include "DataValue.h"

class CStorageBase {
 public:
  // Stores one named value at a survey time. The result is store-specific; callers of the row
  // store ignore it.
  virtual int Add(const std::string& name, double time, const DataValue& value) = 0;

  // Virtual so that a store may be destroyed through this interface.
  virtual ~CStorageBase() = default;
};

// Called by the data-file parser once for every value it emits. A nonzero result asks the parser
// to stop after the current line.
using RecordCallback = int (*)(CStorageBase* target, std::string name, double time, DataValue value);

#endif
