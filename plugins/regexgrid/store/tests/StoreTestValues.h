// Values and written tables shared by the store's tests.
#ifndef REGEXGRID_STORE_TESTS_STORETESTVALUES_H
#define REGEXGRID_STORE_TESTS_STORETESTVALUES_H

#include <string>

#include "CDataMapStorage.h"
#include "OutputTable.h"

DataValue NumberValue(double v, int type = kNumberValue, int interpolated = 0);
DataValue IntegerValue(int v);

// The bytes WriteOutputTable writes for the store, through a temporary stream; *written (when
// given) gets its result.
std::string OutputTableText(CDataMapStorage& store, MessageCountMap& messages, int* written,
                            TableSeam* seam = nullptr, int chunkNumber = 0);

#endif
