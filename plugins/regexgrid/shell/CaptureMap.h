// The named captures of one data line or one file name: group name -> captured bytes (any byte
// value, zero included), in name order.
//
// Emptying the map only marks its entries absent and keeps their storage, so that a parser that
// empties it for every line allocates nothing once the names of its patterns have been seen.
#ifndef REGEXGRID_SHELL_CAPTUREMAP_H
#define REGEXGRID_SHELL_CAPTUREMAP_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CaptureMap {
 public:
  struct Entry {
    std::string bytes;
    bool present = false;
  };

  CaptureMap() = default;
  CaptureMap(const CaptureMap& other);
  CaptureMap& operator=(const CaptureMap& other);

  // Marks every entry absent.
  void Clear();

  // The entry of a name, created absent when new. Entries stay at their address until the map
  // is destroyed, so callers may keep the pointer.
  Entry* Slot(std::string_view name);

  // Replaces the bytes of a name and marks it present.
  void Set(std::string_view name, std::string_view bytes);

  // The bytes of a present name, null when absent.
  const std::string* Find(std::string_view name) const;

  bool Empty() const;
  std::size_t Size() const;

  // Calls f(name, bytes) for every present entry in name order.
  template <class F>
  void ForEach(F f) const {
    for (const auto& entry : entries_)
      if (entry.second.present) f(entry.first, entry.second.bytes);
  }

  // The present entries as a plain map (for callers and tests that want a value copy).
  std::map<std::string, std::string> ToMap() const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
  // Every entry in the order of creation: Clear runs for every line and walks this array, not
  // the tree.
  std::vector<Entry*> slots_;
};

#endif
