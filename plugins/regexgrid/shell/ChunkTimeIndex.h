// Building the chunk time index: every chunk-processed file gets a cursor and is read whole,
// twice, so that the index holds the times at which it emits records.
#ifndef REGEXGRID_SHELL_CHUNKTIMEINDEX_H
#define REGEXGRID_SHELL_CHUNKTIMEINDEX_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CStorageBase.h"
#include "ChunkCursor.h"
#include "DataValue.h"
#include "SequenceIndex.h"

// The target of the indexing reads: the cursor being indexed and the index.
class IndexingContext : public CStorageBase {
 public:
  IndexingContext(ChunkCursor* cursor, SequenceIndex* index) : cursor(cursor), index(index) {}
  // The indexing reads go through the index callbacks only; a record added here is dropped.
  int Add(const std::string&, double, const DataValue&) override { return 0; }

  ChunkCursor* cursor;
  SequenceIndex* index;
};

// First indexing pass: records less than the cursor's step after the file's last index time are
// passed over; the others are entered unless the first entry of their time is the file's own.
// Returns 0.
int IndexRecordSpaced(CStorageBase* context, std::string name, double time, DataValue value);
// Second pass: as the first, without the spacing.
int IndexRecordAll(CStorageBase* context, std::string name, double time, DataValue value);

// Creates one cursor per description copy (its target a sequence of its own for a time-aligned
// file, else the store) and fills the index with two whole readings of every file; the first
// error of a file's readings stays with its cursor, which also notes whether the file's times go
// back. A time-aligned file is read once more to learn its spreading. Returns 0.
int BuildSequence(SequenceIndex& index, CStorageBase* store, std::vector<std::unique_ptr<ChunkCursor>>& cursors,
                  ChunkFileList& files);

#endif
