// The task-file interpreter: the header section with its keywords, the formula lines and block,
// the time-bias and scale-and-bias lines, and the callbacks block; ProcessTaskFile drives a whole
// conversion from the task file.
#ifndef REGEXGRID_SHELL_TASKFILEINTERPRETER_H
#define REGEXGRID_SHELL_TASKFILEINTERPRETER_H

#include <cstdio>
#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "CMapFilterRegistry.h"
#include "CStorageBase.h"
#include "DataValue.h"
#include "FunctionBlock.h"
#include "PPSTimeTable.h"
#include "RegexgridInterface.h"
#include "VariableDescription.h"

// Line limits of the header and its blocks, and of the body and the callbacks block.
constexpr std::size_t kHeaderLineLimit = 2045;
constexpr std::size_t kBodyLineLimit = 1021;

// The interpreter's own settings for one task file (the store holds the others).
struct InterpreterSettings {
  int reportCounts = 0;
  int interpolate = 1;
  int noChecksum = 0;
  int simpleLineTrim = 0;
  std::vector<std::string> continuousVariables;  // header order
  double defaultTimeBias = 0.0;
  TimeBiasMap timeBiases;
  ScaleBiasMap scaleBiases;
  double appendTime = 0.0;
  double chunkDuration = 100.0;
  PPSTimeTable ppsTable;
  // Map filter calls in task order, from "mapfilter" lines and "mapfilters" blocks.
  CMapFilterRegistry mapFilters;
  // Messages of the header (kept apart because the formulas empty the run's counts).
  MessageCountMap headerMessages;
  // Per input file: true when a description of a PPS table block read it.
  std::vector<bool> ppsReadFiles;
};

// Reads the header section of an open task file into the store (after Clear) and the settings.
// A PPS table block reads the input files its descriptions match through callback. 0 when the
// header ended and the file goes on; -1 when the file ends within the header or one of its
// blocks, right after an "end" line without a line end, or when a PPS table block fails.
int ReadTaskHeader(FILE* task, CDataMapStorage& store, InterpreterSettings& settings,
                   ProgressFunction progress, void* progressData,
                   const std::vector<std::string>& inputFiles = {},
                   RecordCallback callback = StoreRecord);

// One "formula" header line: text is what follows the keyword, line end included.
void ReadFormulaLine(const std::string& text, CDataMapStorage& store);

// The lines of a "formulas" block up to "endformulas": 1, or -1 at the end of the file.
int ReadFormulasBlock(CDataMapStorage& store, FILE* task);

// The value of a "timebias" line in seconds: one number, a date and a time, or a date, a time
// and a number of seconds.
double ParseTimeBias(const std::string& line);

// Splits a function-block line into three words; a value in double quotes may hold blanks.
void SplitFunctionLine(const std::string& line, std::string& first, std::string& second,
                       std::string& third);

// Reads the callbacks block from the current position and runs each complete function block
// whose name is in callbacks with runner. errorText is left with the last block's failure; those
// of earlier blocks are appended to the store's message. Always 0.
int ReadCallbacksBlock(std::string& errorText, FILE* task, CDataMapStorage& store,
                       const CallbackMap& callbacks, FunctionBlockRunner runner);

// Appends text and a line end to the store's message.
void AppendStorageMessage(CDataMapStorage& store, const std::string& text);

// Runs a whole task file: header, body, post-processing and the callbacks block, whose function
// blocks may name the functions of callbacks. 0 when the task file was read to its end; -1 when
// it cannot be opened or its header ends early.
int ProcessTaskFile(MessageCountMap& messages, int& recordsSaved, const std::string& taskPath,
                    CDataMapStorage& store, RecordCallback callback, std::vector<int>& perFileCounts,
                    ProgressFunction progress, void* progressData,
                    std::vector<std::string> inputFiles,
                    const CallbackMap& callbacks = CreateCallbackRegistry());

#endif
