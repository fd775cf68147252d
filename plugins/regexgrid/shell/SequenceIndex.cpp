#include "SequenceIndex.h"

#include <algorithm>

namespace {

bool EarlierTime(const SequenceIndex::Entry& a, const SequenceIndex::Entry& b) { return a.time < b.time; }

// Entries of equal time in the order of their files; those of one file and time are alike.
bool EarlierEntry(const SequenceIndex::Entry& a, const SequenceIndex::Entry& b) {
  return a.time < b.time || (a.time == b.time && a.cursor < b.cursor);
}

}  // namespace

void SequenceIndex::Clear() {
  std::deque<Entry>().swap(entries_);
  fileStart_ = 0;
  lateTimes_.clear();
}

void SequenceIndex::DropAfter(double time) {
  auto from = std::upper_bound(entries_.begin(), entries_.end(), Entry{time, 0}, EarlierTime);
  entries_.erase(from, entries_.end());
}

void SequenceIndex::BeginFile(std::uint32_t cursor) {
  file_ = cursor;
  fileStart_ = entries_.size();
  lateTimes_.clear();
}

bool SequenceIndex::Enter(double time) {
  const auto fileStart = entries_.begin() + static_cast<std::ptrdiff_t>(fileStart_);
  const bool earlierFile = std::binary_search(entries_.begin(), fileStart, Entry{time, 0}, EarlierTime);
  // Without an earlier file's entry of this time, the first entry of it would be the file's own.
  if (!earlierFile && (std::binary_search(fileStart, entries_.end(), Entry{time, 0}, EarlierTime) ||
                       lateTimes_.count(time) != 0))
    return false;
  // Files run forward in time: as a rule an append. A late time stays below every later append.
  if (entries_.size() == fileStart_ || time >= entries_.back().time) entries_.push_back({time, file_});
  else lateTimes_.insert(time);
  return true;
}

void SequenceIndex::EndFile() {
  for (double t : lateTimes_) entries_.push_back({t, file_});
  lateTimes_.clear();
  // In place: the earlier files' entries and the file's own, both sorted, become one order.
  std::sort(entries_.begin(), entries_.end(), EarlierEntry);
  fileStart_ = entries_.size();
}

std::vector<SequenceIndex::Entry> SequenceIndex::Entries() const {
  return std::vector<Entry>(entries_.begin(), entries_.end());
}
