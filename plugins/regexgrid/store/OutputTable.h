// The output table: the tab-separated gridding table, or the XYZ line table when the store's
// xyzOutput is set.
#ifndef REGEXGRID_STORE_OUTPUTTABLE_H
#define REGEXGRID_STORE_OUTPUTTABLE_H

#include <cstdio>

#include "CDataMapStorage.h"
#include "DataValue.h"

// Writes the header (chunk number 0 only) and the rows of the store to file. chunkState is null
// outside chunk processing. Returns the number of row lines written. A write error sets the
// store's writeError and counts kOutputWriteErrorMessage in the messages.
int WriteOutputTable(MessageCountMap& messages, int* chunkState, CDataMapStorage& store, FILE* file,
                     int chunkNumber);

extern const char* const kOutputWriteErrorMessage;

#endif
