#include "SequenceIndex.h"

#include <algorithm>

namespace {

bool EarlierTime(const SequenceIndex::Entry& a, const SequenceIndex::Entry& b) { return a.time < b.time; }

}  // namespace

void SequenceIndex::Clear() {
  std::vector<Entry>().swap(entries_);
  next_ = 0;
  std::vector<double>().swap(fileTimes_);
  lateTimes_.clear();
}

void SequenceIndex::DropAfter(double time) {
  auto from = std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(),
                               Entry{time, 0}, EarlierTime);
  entries_.erase(from, entries_.end());
}

void SequenceIndex::BeginFile(std::uint32_t cursor) {
  file_ = cursor;
  fileTimes_.clear();
  lateTimes_.clear();
}

bool SequenceIndex::Enter(double time) {
  const bool earlierFile =
      std::binary_search(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(), Entry{time, 0}, EarlierTime);
  // Without an earlier file's entry of this time, the first entry of it would be the file's own.
  if (!earlierFile && (std::binary_search(fileTimes_.begin(), fileTimes_.end(), time) || lateTimes_.count(time) != 0))
    return false;
  // Files run forward in time: as a rule an append. A late time stays below every later append.
  if (fileTimes_.empty() || time >= fileTimes_.back()) fileTimes_.push_back(time);
  else lateTimes_.insert(time);
  return true;
}

void SequenceIndex::EndFile() {
  const std::size_t middle = entries_.size();
  entries_.reserve(middle + fileTimes_.size() + lateTimes_.size());
  auto late = lateTimes_.begin();
  for (double t : fileTimes_) {
    for (; late != lateTimes_.end() && *late < t; ++late) entries_.push_back({*late, file_});
    entries_.push_back({t, file_});
  }
  for (; late != lateTimes_.end(); ++late) entries_.push_back({*late, file_});
  // Stable: the earlier files' entries stay before the file's own of equal time.
  std::inplace_merge(entries_.begin() + static_cast<std::ptrdiff_t>(next_),
                     entries_.begin() + static_cast<std::ptrdiff_t>(middle), entries_.end(), EarlierTime);
  std::vector<double>().swap(fileTimes_);
  lateTimes_.clear();
}

std::vector<SequenceIndex::Entry> SequenceIndex::Entries() const {
  return std::vector<Entry>(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end());
}
