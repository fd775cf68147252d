/*
 * Reads map filter calls from the task file's current position up to the closing token, skipping
 * empty lines and comment lines.
 */
#include "MapFiltersBlock.h"

#include <string>
#include <vector>

#include "NumberText.h"
#include "TaskFileInterpreter.h"

int ReadMapFiltersBlock(CMapFilterRegistry& registry, FILE* file) {
  std::string line;
  while (ReadLinePiece(file, line, kHeaderLineLimit, nullptr)) {
    std::vector<std::string> tokens = SplitMapFilterLine(line);
    if (tokens.empty()) continue;
    if (tokens[0] == "endmapfilters") return 0;
    if (tokens[0][0] == '#') continue;
    registry.AddCall(std::move(tokens));
  }
  return -1;
}
