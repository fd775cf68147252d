// The chunk time index: when each chunk-processed file emits a record, in time order. Sorted
// (time, cursor number) pairs of 16 bytes, consumed from the front; entries of equal time keep
// the order of their files.
#ifndef REGEXGRID_SHELL_SEQUENCEINDEX_H
#define REGEXGRID_SHELL_SEQUENCEINDEX_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

class SequenceIndex {
 public:
  struct Entry {
    double time;
    std::uint32_t cursor;  // position in the driver's cursor list
  };

  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  const Entry& Front() const { return entries_.front(); }
  const Entry& Back() const { return entries_.back(); }
  void PopFront() { entries_.pop_front(); }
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
  // Sorted by time (and file) once EndFile has run; the current file's entries follow those of
  // the files before it, as the file gives them. Blocks of a deque: the index grows without
  // moving what it holds, and shrinks as it is consumed.
  std::deque<Entry> entries_;
  std::size_t fileStart_ = 0;  // where the current file's entries begin
  std::uint32_t file_ = 0;
  // Its entries earlier than one entered before them (records without a fix, a clock set back):
  // kept apart, so that the file's own entries stay sorted while it is read.
  std::multiset<double> lateTimes_;
};

#endif
