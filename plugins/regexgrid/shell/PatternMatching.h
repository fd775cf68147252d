// Matching one compiled pattern against a text and collecting its named groups.
#ifndef REGEXGRID_SHELL_PATTERNMATCHING_H
#define REGEXGRID_SHELL_PATTERNMATCHING_H

#include <vector>

#include "CRegexPattern.h"
#include "CaptureMap.h"

// Entry size and name count of a pattern's name table; 0 when both were read, -1 otherwise.
int GetNameTableInfo(const CRegexPattern& pattern, int& entrySize, int& nameCount);

// Matches subject[0, length). On a match every named group that captured at least one byte
// replaces its name's entry in captures (groups of one name replace each other in table order;
// the map is never emptied here), start and end get the match bounds, and the result is 0.
// Without a match the result is -1 and nothing changes.
int MatchLine(CRegexPattern& pattern, const char* subject, int length, CaptureMap& captures,
              int& start, int& end);

// The same for a parser that resolved the pattern's group names to capture entries beforehand
// (slots[i] belongs to pattern.NamedGroups()[i]). Returns true on a match and sets *captured when
// some group wrote its entry.
bool MatchLineInto(CRegexPattern& pattern, const char* subject, std::size_t length,
                   const std::vector<CaptureMap::Entry*>& slots, bool* captured);

#endif
