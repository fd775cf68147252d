// The output table: the tab-separated gridding table, or the XYZ line table when the store's
// xyzOutput is set.
#ifndef REGEXGRID_STORE_OUTPUTTABLE_H
#define REGEXGRID_STORE_OUTPUTTABLE_H

#include <cstdio>

#include "CDataMapStorage.h"
#include "DataValue.h"

// What a table written in pieces carries from one piece to the next: the time of the last row
// written, the interval column's reference (-1 at the start and after a line change).
struct TableSeam {
  double previousTime = -1.0;
};

// Writes the header (chunk number 0 only) and the rows of the store to file. seam is null for a
// table written at once; a piece of a table written in pieces goes on from it and leaves it for
// the next piece. Returns the number of row lines written. A write error sets the store's
// writeError and counts kOutputWriteErrorMessage in the messages.
int WriteOutputTable(MessageCountMap& messages, TableSeam* seam, CDataMapStorage& store, FILE* file,
                     int chunkNumber);

extern const char* const kOutputWriteErrorMessage;

#endif
