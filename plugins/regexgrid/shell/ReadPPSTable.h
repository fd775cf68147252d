// The reader of a PPS table block of the task-file header: the block names the pulse variable and
// the reference-time variable and describes the files that hold them; their records are paired
// into the run's clock map, through which every "ppstimetranform" description maps its times.
#ifndef REGEXGRID_SHELL_READPPSTABLE_H
#define REGEXGRID_SHELL_READPPSTABLE_H

#include <cstdio>
#include <string>
#include <vector>

#include "CStorageBase.h"
#include "DataValue.h"
#include "PPSTimeTable.h"
#include "RegexgridInterface.h"
#include "VariableDescription.h"

// Reads the block from the line after "startppstable" up to "endppstable" (or the end of the
// file), every input file that one of its descriptions matches, and builds the table (emptied
// first). 0 when the block was read, also when the table stays empty; -1 when its header ends
// early or lacks the pulse or the time variable (the reasons enter messages with count 0). A data
// file that cannot be read is written to standard error and counted in messages as "Error ...".
// readFiles, when given and as long as inputFiles, gets true for each input a description matched.
int ReadPPSTable(MessageCountMap& messages, RecordCallback callback, FILE* task,
                 PPSTimeTable& table, int noChecksum, ProgressFunction progress,
                 void* progressData, const std::vector<std::string>& inputFiles, double appendTime,
                 double defaultTimeBias, TimeBiasMap timeBiases,
                 std::vector<bool>* readFiles = nullptr);

#endif
