// Chunk mode of the processing driver: the chunk-processed files are read piece by piece in the
// order of their record times, and each chunk of time is post-processed and written before the
// next one is read.
#ifndef REGEXGRID_SHELL_CHUNKPROCESSING_H
#define REGEXGRID_SHELL_CHUNKPROCESSING_H

#include "BuiltinFunctions.h"
#include "CDataMapStorage.h"
#include "ChunkCursor.h"
#include "DataValue.h"
#include "RegexgridInterface.h"
#include "TaskFileInterpreter.h"

// Runs chunk mode on a store that holds the ordinary files' values and writes the table to the
// store's output file. The counts of every chunk end up in messages; read and open errors of the
// chunk files in parseErrors. Adds the rows written to recordsSaved.
void RunChunkMode(CDataMapStorage& store, const InterpreterSettings& settings, ChunkFileList& files,
                  const VariableFunctionMap& functions, MessageCountMap& messages, MessageCountMap& parseErrors,
                  int& recordsSaved, ProgressFunction progress, void* progressData);

// Adds one chunk's counts to the run's: the failures of formulas on rows add up, the other
// messages (formats, the formula state, write errors), entered once per chunk, count as in one
// conversion.
void MergeChunkMessages(MessageCountMap& run, const MessageCountMap& chunk,
                        const std::vector<std::string>& formulaNames);

// The latest time up to which the line trim of the store (interpolated, not yet trimmed) cannot
// change when later rows arrive: the backward trim of the last line reaches no further back.
// -infinity when the last line has not yet met every variable.
double LineTrimSettledTime(const CDataMapStorage& store);

#endif
