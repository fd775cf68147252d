#include "ChunkCursor.h"

#include <algorithm>
#include <limits>

int ChunkCursor::Add(const std::string& name, double time, const DataValue& value) {
  return target ? target->Add(name, time, value) : 0;
}

int FeedChunkRecord(CStorageBase* cursor, std::string name, double time, DataValue value) {
  ChunkCursor* c = static_cast<ChunkCursor*>(cursor);
  c->Add(name, time, value);
  // The line name records of a piece come after its lines, one of them at the file's end.
  if (name != "linename") {
    if (time > c->lastFedTime) c->lastFedTime = time;
    ++c->fedRecords;
    c->lastRecordTime = time;
  }
  return time > c->endTime ? 1 : 0;
}

double ChunkCursor::UnreadBound() const {
  if (!goesBack || fedRecords >= recordCount) return std::numeric_limits<double>::infinity();
  auto run = std::upper_bound(lowerRuns.begin(), lowerRuns.end(), fedRecords,
                              [](std::size_t c, const LowerRun& r) { return c < r.to; });
  if (run != lowerRuns.end() && run->from <= fedRecords) return run->min;
  // Outside the runs the next record is the least of those to come, and not below the last one.
  return lastRecordTime;
}
