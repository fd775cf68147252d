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
  // Hands the record on to the target.
  int Add(const std::string& name, double time, const DataValue& value) override;

  CParsedFile* file = nullptr;      // an entry of the ChunkFileList, not owned
  CStorageBase* target = nullptr;   // the own sequence of a time-aligned file, else the run's store
  double endTime = 0.0;             // a read goes on to the first record later than this
  double step = 1.0;                // smallest spacing of the first indexing pass, seconds
  double lastFedTime = -1e308;      // the latest record time a chunk read handed on
  // Records handed on so far (line names apart) and the time of the last of them.
  std::size_t fedRecords = 0;
  double lastRecordTime = -1e308;
  // For a file whose times go back: where the records still to be read reach below the last one
  // read. Each run covers the records fed [from, to) after which the least time to come is min.
  struct LowerRun {
    std::size_t from, to;
    double min;
  };
  bool goesBack = false;           // the index met a record earlier than one before it
  double indexedUpTo = -1e308;     // the latest time the index met
  std::vector<LowerRun> lowerRuns;
  std::size_t recordCount = 0;     // records of the whole file (line names apart), when learnt
  std::string indexError;          // the first error of the index reads
  // The least time a record still to be read can have, as far as the index cannot tell it:
  // infinity for a file whose times run forward.
  double UnreadBound() const;
  std::unique_ptr<CDataSequence> sequence;  // the target of a time-aligned file
  AlignedSpreader spreader;         // the whole-file spreading of a time-aligned file
};

// The RecordCallback of the chunk reads: hands the record to the cursor's target; 1 (stop after
// this line) when the record lies after the cursor's end time, else 0.
int FeedChunkRecord(CStorageBase* cursor, std::string name, double time, DataValue value);

#endif
