// The chunk time index: when each chunk-processed file emits a record, in time order. A sorted
// array of (time, cursor number) pairs of 16 bytes, consumed from the front; entries of equal
// time keep the order in which they were entered.
#ifndef REGEXGRID_SHELL_SEQUENCEINDEX_H
#define REGEXGRID_SHELL_SEQUENCEINDEX_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class SequenceIndex {
 public:
  struct Entry {
    double time;
    std::uint32_t cursor;  // position in the driver's cursor list
  };

  bool Empty() const { return next_ >= entries_.size(); }
  std::size_t Size() const { return entries_.size() - next_; }
  const Entry& Front() const { return entries_[next_]; }
  const Entry& Back() const { return entries_.back(); }
  void PopFront() { ++next_; }
  void Clear();
  // Drops every entry later than the time.
  void DropAfter(double time);

  // Entering the entries of one file (cursor) after those of the files before it.
  void BeginFile(std::uint32_t cursor);
  // Enters (time, file) after the entries of equal time, unless the first entry of that time is
  // the file's own. True when entered.
  bool Enter(double time);
  void EndFile();

  // The remaining entries, for tests.
  std::vector<Entry> Entries() const;

 private:
  std::vector<Entry> entries_;  // sorted by time once EndFile has run
  std::size_t next_ = 0;
  std::uint32_t file_ = 0;
  std::vector<double> fileTimes_;  // the current file's entries entered in time order
  // Its entries earlier than one entered before them (records without a fix, a clock set back):
  // kept apart, so that each costs a tree insertion rather than a move of the whole vector.
  std::multiset<double> lateTimes_;
};

#endif
