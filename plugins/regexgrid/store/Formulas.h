// Lua formulas over the store's variables.
//
// Formulas run in a restricted Lua 5.2 state: the base library without dofile, loadfile and
// collectgarbage, load and loadstring for text chunks given as strings only, setmetatable without
// __gc, xpcall whose handler runs after the failed call; math; string without dump and the
// pattern functions (find, match, gmatch, gsub), rep with its result size checked first; table,
// with sort comparing in Lua and the element moves of insert and remove counted as instructions;
// bit32; os with time, clock, date and difftime only. No io, package, require, debug or
// coroutine. Each evaluation is limited in instructions and in time (checked every 100
// instructions and at every library call), the state in memory (its own allocator, with a limit
// for any one block), so that a runaway or hostile formula becomes an evaluation failure. The
// entries of math are also globals.
#ifndef REGEXGRID_STORE_FORMULAS_H
#define REGEXGRID_STORE_FORMULAS_H

#include <string>
#include <vector>

#include "CDataMapStorage.h"
#include "DataValue.h"

struct lua_State;

// Opens a restricted formula state with the math entries exported; null when none can be created.
lua_State* OpenFormulaState();
void CloseFormulaState(lua_State* state);

// Copies every entry of the math table into the globals.
void ExportMathToGlobals(lua_State* state);

// The text compiled for one formula: prelude + " return " + expression.
std::string FormulaChunkText(const std::string& prelude, const std::string& expression);

// A formula state with compiled chunks, so that each chunk is compiled once and run per row.
class CFormulaState {
 public:
  CFormulaState();  // opens the state; Ok() tells whether it exists
  ~CFormulaState();
  CFormulaState(const CFormulaState&) = delete;
  CFormulaState& operator=(const CFormulaState&) = delete;

  bool Ok() const { return state_ != nullptr; }
  lua_State* State() const { return state_; }

  // Compiles a chunk text; the handle is negative when it does not compile (every run then fails).
  int Compile(const std::string& chunkText);
  // Sets the names as numeric globals, runs the compiled chunk and reads its last result as a
  // number (numeric strings convert; anything else is 0.0, and *isNumber tells which). Returns
  // 0, or -1 on failure (also for a chunk that did not compile and for lists of unequal length).
  int Run(int handle, const std::vector<std::string>& names, const std::vector<double>& values,
          double* result, bool* isNumber = nullptr);
  // Keeps the names as Lua strings in a registry table, so that each row sets its values
  // without interning the names again. False when that fails (a run then fails too).
  bool PrepareNames(const std::vector<std::string>& names);
  // As Run, with the names of the last PrepareNames: a pass over many rows with one name list
  // compares the names once instead of per row. The values must be as many as those names.
  int RunPrepared(int handle, const std::vector<double>& values, double* result, bool* isNumber = nullptr);
  // RunPrepared for rows one after another: values holds rows x (prepared names) inputs, row by
  // row. For each row, results gets the result and outcomes 1 (a number), 0 (no number, 0.0
  // stored) or -1 (failed), exactly as RunPrepared would tell one row after the other. One
  // protected call serves many rows, so that a row costs the run of its chunk and the setting
  // of its values.
  void RunPreparedRows(int handle, const std::vector<double>& values, std::size_t rows, std::vector<double>* results,
                       std::vector<signed char>* outcomes);

 private:

  lua_State* state_;
  std::vector<std::string> preparedNames_;
  int namesRef_;
};

// Evaluates one chunk text for one row (compiling it). Returns 0 with *result set, or -1.
int EvaluateFormula(const std::string& chunkText, const std::vector<std::string>& names,
                    const std::vector<double>& values, double* result, lua_State* state);

// Evaluates every formula on every eligible row and stores the results as number variables.
// Empties the message counts first. Returns 0, or -1 when no formula state can be created.
int ComputeFormulas(CDataMapStorage& store, MessageCountMap& messages);

// A value as a formula input: the number of types 0, 3 and 4, an integer as a double, else 0.0.
double FormulaInputValue(const DataValue& value);

// The inputs of one row for the given names (ascending byte order): 0.0 for absent values.
void CollectFormulaInputs(const DataRow& row, const std::vector<std::string>& names, std::vector<double>* values);
// The same for names given by their columns: no name is looked up per row.
void CollectFormulaInputs(const DataRow& row, const NameColumns& columns, std::vector<double>* values);

// The message counted for a formula that failed on a row.
std::string FormulaFailureMessage(const std::string& resultName);
// The message counted for a formula whose result on a row was no number (0.0 is stored).
std::string FormulaNotNumberMessage(const std::string& resultName);

#endif
