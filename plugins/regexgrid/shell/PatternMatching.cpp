/*
 * Runs a compiled pattern over one text and copies out its named groups. MatchLine looks each
 * group up by name into a capture map, while MatchLineInto writes each group by position into
 * entries resolved beforehand.
 */
#include "PatternMatching.h"

int GetNameTableInfo(const CRegexPattern& pattern, int& entrySize, int& nameCount) {
  return pattern.NameTableInfo(entrySize, nameCount);
}

int MatchLine(CRegexPattern& pattern, const char* subject, int length, CaptureMap& captures,
              int& start, int& end) {
  if (length < 0 || !pattern.Match(subject, static_cast<std::size_t>(length))) return -1;
  std::size_t s = 0;
  std::size_t e = 0;
  pattern.MatchBounds(s, e);
  start = static_cast<int>(s);
  end = static_cast<int>(e);
  for (const auto& group : pattern.NamedGroups()) {
    std::size_t gs = 0;
    std::size_t ge = 0;
    if (pattern.Group(group.number, gs, ge))
      captures.Set(group.name, std::string_view(subject + gs, ge - gs));
  }
  return 0;
}

bool MatchLineInto(CRegexPattern& pattern, const char* subject, std::size_t length,
                   const std::vector<CaptureMap::Entry*>& slots, bool* captured) {
  if (!pattern.Match(subject, length)) return false;
  const auto& groups = pattern.NamedGroups();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::size_t gs = 0;
    std::size_t ge = 0;
    // A group that took no part in the match leaves its entry as it was, both its bytes and its
    // present flag.
    if (!pattern.Group(groups[i].number, gs, ge)) continue;
    slots[i]->bytes.assign(subject + gs, ge - gs);
    slots[i]->present = true;
    if (captured) *captured = true;
  }
  return true;
}
