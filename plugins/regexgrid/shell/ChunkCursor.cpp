#include "ChunkCursor.h"

int ChunkCursor::Add(const std::string& name, double time, const DataValue& value) {
  return target ? target->Add(name, time, value) : 0;
}

int FeedChunkRecord(CStorageBase* cursor, std::string name, double time, DataValue value) {
  ChunkCursor* c = static_cast<ChunkCursor*>(cursor);
  c->Add(name, time, value);
  // The line name records of a piece come after its lines, one of them at the file's end.
  if (time > c->lastFedTime && name != "linename") c->lastFedTime = time;
  return time > c->endTime ? 1 : 0;
}
