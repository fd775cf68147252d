// Function blocks of a callbacks block: a built-in function run over the store's rows, one
// segment per survey line (or one for the whole store without a line variable), whose result
// columns go back into the rows they came from as new number variables.
#ifndef REGEXGRID_STORE_FUNCTIONBLOCK_H
#define REGEXGRID_STORE_FUNCTIONBLOCK_H

#include <map>
#include <string>
#include <vector>

#include "BuiltinFunctions.h"
#include "CDataMapStorage.h"
#include "DataValue.h"

// Runs one function block over the store; RunFunctionBlock in a conversion run.
using FunctionBlockRunner = void (*)(InternalCallback function, std::string& message,
                                     CDataMapStorage& store, const std::string& blockName,
                                     std::map<std::string, std::string> parameters,
                                     std::vector<std::string> inputNames,
                                     std::vector<std::string> outputNames);

// The rows handed to one call: gathered rows in time order, their input columns and times, and
// the store rows they came from (so that the outputs return to exactly those rows).
struct FunctionSegment {
  std::vector<std::vector<double>> inputs;  // one list per input name
  std::vector<double> times;
  std::vector<DataRow*> rows;
};

// Runs one function block over the store. The caller empties the message first; afterwards a
// non-empty message is the block's failure ("missing some input variables" or the function's own
// error). Segments processed before a failure keep their outputs. A NaN output is no value: the
// row keeps its other variables, and the rows that got no output at all that way are counted in
// one line of the store's message.
void RunFunctionBlock(InternalCallback function, std::string& message, CDataMapStorage& store,
                      const std::string& blockName, std::map<std::string, std::string> parameters,
                      std::vector<std::string> inputNames, std::vector<std::string> outputNames);

// The segment that starts at start: with the store's line variable set, the rows of the next
// survey line (rows without a line text neither start nor end one), else all rows. next is where
// the following segment starts and last tells whether this one reached the end of the rows.
// Returns false when no segment is left (no row with a line text from start on).
bool GatherFunctionInputs(CDataMapStorage& store, RowMap::iterator start,
                          const std::vector<std::string>& inputNames, FunctionSegment& segment,
                          RowMap::iterator& next, bool& last);

// Every row of the store that holds all input variables as numbers (types 0, 3 and 4).
FunctionSegment GatherAlignedRows(CDataMapStorage& store, const std::vector<std::string>& inputNames);

#endif
