/*
 * Each chunk-processed file is read through an IndexingContext, so its records reach the index
 * callbacks instead of any storage. IndexRecord keeps the cursor's highest time and its back-step
 * flag, then offers the time to the index unless spacing skips it. BuildSequence puts each file
 * into index mode for these readings and restores its chunk setting afterwards.
 */
#include "ChunkTimeIndex.h"

#include "BuiltinFunctions.h"
#include "CDataMapStorage.h"

namespace {

int IndexRecord(CStorageBase* target, double time, bool spaced) {
  IndexingContext* context = static_cast<IndexingContext*>(target);
  CParsedFile* file = context->cursor->file;
  ChunkCursor* cursor = context->cursor;
  // goesBack is set once any time falls below the highest time seen so far, while indexedUpTo only
  // ever grows.
  if (time < cursor->indexedUpTo) cursor->goesBack = true;
  if (time > cursor->indexedUpTo) cursor->indexedUpTo = time;
  // Example: with lastIndexTime 10 and step 2, a record at 11 is passed over and one at 12 is
  // offered to the index.
  if (spaced && time < file->lastIndexTime + cursor->step) return 0;
  // lastIndexTime moves only when Enter accepts the time, so the spacing counts from this file's
  // last accepted entry.
  if (context->index->Enter(time)) file->lastIndexTime = time;
  return 0;
}

}  // namespace

int IndexRecordSpaced(CStorageBase* context, std::string, double time, DataValue) {
  return IndexRecord(context, time, true);
}

int IndexRecordAll(CStorageBase* context, std::string, double time, DataValue) {
  return IndexRecord(context, time, false);
}

int BuildSequence(SequenceIndex& index, CStorageBase* store, std::vector<std::unique_ptr<ChunkCursor>>& cursors,
                  ChunkFileList& files) {
  const VariableFunctionMap functions = CreateVariableFunctionRegistry();
  index.Clear();
  cursors.clear();
  for (auto& copy : files) {
    if (!copy) continue;
    std::unique_ptr<ChunkCursor> cursor(new ChunkCursor);
    cursor->file = copy.get();
    if (copy->alignTime != 0) {
      cursor->sequence.reset(new CDataSequence);
      cursor->sequence->Clear();
      cursor->target = cursor->sequence.get();
    } else {
      cursor->target = store;
    }
    cursors.push_back(std::move(cursor));
    ChunkCursor* c = cursors.back().get();

    // The file's chunk setting is saved and cleared for the indexing readings, with indexPass
    // marking them, and both are put back after the readings.
    const int32_t chunkProcessing = copy->chunkProcessing;
    copy->chunkProcessing = 0;
    copy->indexPass = 1;
    IndexingContext context(c, &index);
    index.BeginFile(static_cast<std::uint32_t>(cursors.size() - 1));
    std::string error;
    copy->ParseDataFile(error, IndexRecordSpaced, &context, copy->fileName, functions);
    // Only the first reading's error is kept on the cursor; the second reading reuses the string
    // after it is stored.
    c->indexError = error;
    copy->ParseDataFile(error, IndexRecordAll, &context, copy->fileName, functions);
    index.EndFile();
    copy->indexPass = 0;
    if (copy->alignTime != 0) {
      // A time-aligned file is read a third time, outside the index pass, so its spreader can
      // learn from the stored records.
      copy->ParseDataFile(error, StoreRecord, &c->spreader, copy->fileName, functions);
      c->spreader.FinishLearning();
    }
    copy->chunkProcessing = chunkProcessing;
    // The chunk reads count the failures of the file's functions.
    copy->functionFailures.clear();
  }
  return 0;
}
