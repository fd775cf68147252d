#include "SequenceIndex.h"

#include <algorithm>

namespace {

bool EarlierTime(const SequenceIndex::Entry& a, const SequenceIndex::Entry& b) { return a.time < b.time; }

}  // namespace

void SequenceIndex::Clear() {
  std::vector<Entry>().swap(entries_);
  next_ = 0;
  std::vector<double>().swap(fileTimes_);
}

void SequenceIndex::DropAfter(double time) {
  auto from = std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(),
                               Entry{time, 0}, EarlierTime);
  entries_.erase(from, entries_.end());
}

void SequenceIndex::BeginFile(std::uint32_t cursor) {
  file_ = cursor;
  fileTimes_.clear();
}

bool SequenceIndex::Enter(double time) {
  const bool earlierFile =
      std::binary_search(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(), Entry{time, 0}, EarlierTime);
  // Without an earlier file's entry of this time, the first entry of it would be the file's own.
  if (!earlierFile && std::binary_search(fileTimes_.begin(), fileTimes_.end(), time)) return false;
  // Files run forward in time, so this is as a rule an append.
  fileTimes_.insert(std::upper_bound(fileTimes_.begin(), fileTimes_.end(), time), time);
  return true;
}

void SequenceIndex::EndFile() {
  const std::size_t middle = entries_.size();
  entries_.reserve(middle + fileTimes_.size());
  for (double t : fileTimes_) entries_.push_back({t, file_});
  // Stable: the earlier files' entries stay before the file's own of equal time.
  std::inplace_merge(entries_.begin() + static_cast<std::ptrdiff_t>(next_),
                     entries_.begin() + static_cast<std::ptrdiff_t>(middle), entries_.end(), EarlierTime);
  std::vector<double>().swap(fileTimes_);
}

std::vector<SequenceIndex::Entry> SequenceIndex::Entries() const {
  return std::vector<Entry>(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end());
}
