// The reading position of one chunk-processed input file: its description copy, where its records
// go, and the time up to which the driver's next read goes.
#ifndef REGEXGRID_SHELL_CHUNKCURSOR_H
#define REGEXGRID_SHELL_CHUNKCURSOR_H

#include <memory>
#include <string>
#include <vector>

#include "AlignedSpreader.h"
#include "CDataSequence.h"
#include "CParsedFile.h"
#include "CStorageBase.h"
#include "DataValue.h"

// The description copies of chunk processing, one per matching input file.
using ChunkFileList = std::vector<std::unique_ptr<CParsedFile>>;

class ChunkCursor : public CStorageBase {
 public:
  static constexpr int kWindowLimit = 10000;

  // Hands the record on to the target.
  int Add(const std::string& name, double time, const DataValue& value) override;

  CParsedFile* file = nullptr;      // an entry of the ChunkFileList, not owned
  CStorageBase* target = nullptr;   // the own sequence of a time-aligned file, else the run's store
  RowMap* rowWindow = nullptr;      // the driver's row window
  int windowLimit = kWindowLimit;
  double endTime = 0.0;             // a read goes on to the first record later than this
  double step = 1.0;                // smallest spacing of the first indexing pass, seconds
  double lastFedTime = -1e308;      // the latest record time a chunk read handed on
  std::unique_ptr<CDataSequence> sequence;  // the target of a time-aligned file
  AlignedSpreader spreader;         // the whole-file spreading of a time-aligned file
};

// The RecordCallback of the chunk reads: hands the record to the cursor's target; 1 (stop after
// this line) when the record lies after the cursor's end time, else 0.
int FeedChunkRecord(CStorageBase* cursor, std::string name, double time, DataValue value);

#endif
