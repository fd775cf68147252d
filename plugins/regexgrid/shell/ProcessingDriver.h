// The processing driver: the body of a task file (its file descriptions applied to every input
// file), the post-processing of the store and the callbacks block.
#ifndef REGEXGRID_SHELL_PROCESSINGDRIVER_H
#define REGEXGRID_SHELL_PROCESSINGDRIVER_H

#include <cstdio>
#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "CParsedFile.h"
#include "ChunkCursor.h"
#include "TaskFileInterpreter.h"

// Reads the body from the current position of the task file, parses every input file with every
// description, post-processes the store and reads and runs the callbacks block with the
// functions of callbacks.
void RunTaskBody(FILE* task, CDataMapStorage& store, InterpreterSettings& settings,
                 RecordCallback callback, const std::vector<std::string>& inputFiles,
                 std::vector<int>& perFileCounts, MessageCountMap& messages, int& recordsSaved,
                 ProgressFunction progress, void* progressData, const CallbackMap& callbacks);

// The post-processing steps in their order: the map filters, interpolation (when on) with the
// continuous flags and the line trim, then the formulas unless they are evaluated on dump.
void PostProcessStore(CDataMapStorage& store, const InterpreterSettings& settings,
                      MessageCountMap& messages);
// Its first steps: interpolation with the continuous flags (when on).
void InterpolateStore(CDataMapStorage& store, const InterpreterSettings& settings);
// The line trim (when interpolation is on and a line variable is set).
void TrimStoreLines(CDataMapStorage& store, const InterpreterSettings& settings);

// The summary's line for a function block of the callbacks block that a chunked run does not run.
std::string BlockNotRunMessage(const std::string& blockName);

// Appends a copy of the description for the input file to the list when the file's name matches
// it: 1, else 0.
int RegisterChunkFile(const std::string& inputFile, const CParsedFile& description, ChunkFileList& files);

#endif
