// The "mapfilters" block of a task-file header: one map filter call per line, up to the line
// whose first token is "endmapfilters".
#ifndef REGEXGRID_SHELL_MAPFILTERSBLOCK_H
#define REGEXGRID_SHELL_MAPFILTERSBLOCK_H

#include <cstdio>

#include "CMapFilterRegistry.h"

// Reads the block's lines from the open task file into the registry's calls, up to and including
// the closing line (the rest of which is ignored); a line whose first token begins with '#' is a
// comment, and a call of a name that is not registered is dropped. 0, or -1 when the file ends
// first.
int ReadMapFiltersBlock(CMapFilterRegistry& registry, FILE* file);

#endif
