// The map filters a task file may call by name, and the calls it makes: taken from its "mapfilter"
// header lines and its "mapfilters" block (read by the shell), applied in task order to the whole store after all
// values are in.
#ifndef REGEXGRID_STORE_CMAPFILTERREGISTRY_H
#define REGEXGRID_STORE_CMAPFILTERREGISTRY_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "MapFilters.h"

class CMapFilterRegistry {
 public:
  // The three filters, no call.
  CMapFilterRegistry();
  ~CMapFilterRegistry();

  // One "mapfilter" header line; text is what follows the keyword. A call of a name that is not
  // registered (or a line without a token) is dropped. Returns 0.
  int AddMapFilterLine(const std::string& text);
  // Runs every call in order on the store; the filters' results are not looked at. Returns 0.
  int ApplyMapFilters(CDataMapStorage& store) const;

  // Appends the call of a line's tokens when the first token names a filter.
  void AddCall(std::vector<std::string> tokens);

  std::map<std::string, MapFilter> filters;
  // Each call: the filter name, then its arguments.
  std::vector<std::vector<std::string>> calls;
};

// The tokens of a map filter line: split at TAB, ',' and blank, line ends removed, empty tokens
// dropped.
std::vector<std::string> SplitMapFilterLine(const std::string& line);

#endif
