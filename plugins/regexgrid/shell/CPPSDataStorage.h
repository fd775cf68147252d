// The record store of a PPS table block: it keeps only the pulse variable and the reference-time
// variable of the pulse files, and pairs each pulse with the time value that follows (or, with a
// negative window, precedes) it into the clock map of the run.
#ifndef REGEXGRID_SHELL_CPPSDATASTORAGE_H
#define REGEXGRID_SHELL_CPPSDATASTORAGE_H

#include <cstdint>
#include <string>

#include "CDataMapStorage.h"
#include "DataValue.h"
#include "PPSTimeTable.h"

class CPPSDataStorage : public CDataMapStorage {
 public:
  // A value of the pulse variable is stored unless a pulse value is set and the value's integer
  // differs from it; a value of the time variable is always stored; anything else is dropped.
  // 1 when stored, 0 when dropped.
  int Add(const std::string& name, double time, const DataValue& value) override;

  // ppsValue as written in the task file; empty means any pulse value.
  void SetPPSParameters(const std::string& ppsVar, const std::string& ppsValueText,
                        const std::string& timeVar, double window);

  // Walks the rows in time order and enters pulse time -> time value for every pairing within the
  // window; an entry already in the table is kept (the first pairing of a pulse wins). 0.
  int BuildPPSTable(PPSTimeTable& table) const;

  std::string ppsVariable;
  std::string ppsValue;
  int32_t ppsValueNumber = 0;
  std::string timeVariable;
  double timeWindow = 0.9;  // seconds the time value may follow its pulse; negative: precede
};

#endif
