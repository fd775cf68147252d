#include "ChunkCursor.h"

int ChunkCursor::Add(const std::string& name, double time, const DataValue& value) {
  return target ? target->Add(name, time, value) : 0;
}

int FeedChunkRecord(CStorageBase* cursor, std::string name, double time, DataValue value) {
  ChunkCursor* c = static_cast<ChunkCursor*>(cursor);
  c->Add(name, time, value);
  return time > c->endTime ? 1 : 0;
}
