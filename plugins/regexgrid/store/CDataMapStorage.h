// The record store of one conversion run: rows of values keyed by survey time, per-variable
// counts, types and output formats, the task-file header settings, the formula list, the maps
// saved for chunk processing, the output stream and the run's message text.
#ifndef REGEXGRID_STORE_CDATAMAPSTORAGE_H
#define REGEXGRID_STORE_CDATAMAPSTORAGE_H

#include <cstdio>
#include <map>
#include <memory_resource>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CStorageBase.h"
#include "DataValue.h"
#include "Interpolators.h"
#include "SlabHeap.h"

class CDataMapStorage : public CStorageBase {
  // The nodes of the row maps below: millions of blocks of one size, carved from large
  // mappings without a heap allocation each and given back at once (a row's values live in a
  // block of their own). A copy of the store starts a pool of its own (the copied maps take the
  // default resource); assigning keeps each store's pool.
  struct RowPool {
    SlabHeap resource;
    RowPool() = default;
    RowPool(const RowPool&) {}
    RowPool& operator=(const RowPool&) { return *this; }
  };
  RowPool rowPool_;  // declared first, so that it outlives the maps

 public:
  CDataMapStorage();
  ~CDataMapStorage() override;
  // Declared, so that no move is generated: a moved map would keep the other store's pool.
  CDataMapStorage(const CDataMapStorage&) = default;
  CDataMapStorage& operator=(const CDataMapStorage&) = default;

  // Values and their columns. The keys of valueCounts are the run's variables: the table's
  // columns in key order and the names formulas see.
  RowMap rows;
  std::map<std::string, int> valueCounts;
  std::map<std::string, int> valueTypes;          // type of the first value added under a name
  std::map<std::string, std::string> outputFormats;  // printf format, or "time"

  // Copies of the four above, kept across the chunks of a chunked run.
  RowMap savedRows;
  std::map<std::string, int> savedValueCounts;
  std::map<std::string, int> savedValueTypes;
  std::map<std::string, std::string> savedOutputFormats;

  // Task-file header settings.
  std::string numberFormat;  // "format": numbers without a format of their own
  std::string mainVariable;  // "mainvar": rows without its measured value are not written
  std::string lineVariable;  // "line": survey lines are told apart by its text
  std::string outputMode;    // "output": "true" writes complete rows only
  std::string showInterval;  // "show_interval": "true" writes the interval column

  // Formulas in task order (names parallel to expressions) and the Lua text run before each.
  std::vector<std::string> formulaExpressions;
  std::vector<std::string> formulaNames;
  std::string formulaPrelude;

  double baseDate;     // "basedate", survey seconds; -1 when not set
  int evaluateOnDump;  // "evaluateondump": formulas evaluated by the table writer
  int addCount;        // values added (grows per Add and per function output)
  int reportCounts;    // "reportcounts"

  // Kept by Clear.
  std::string message;     // text appended to the run's summary
  FILE* outputFile;        // not owned: the conversion run opens and closes it
  int xyzOutput;           // 1 for the XYZ line table
  double roundOff;         // "roundoff": times snapped to 1/roundOff when > 0
  std::string currentLine;  // line text of the last row seen by the table writer (emptied by Clear)
  double outputTimeShift;  // seconds added to the printed date and time

  // Set by the processing driver when the run interpolates: a new row then gets room for a value
  // of every variable known so far and of every formula (emptied by Clear).
  bool roomForEveryVariable = false;

  // Set by the table writer when the stream reported a write error.
  int writeError;

  // Rows Add has looked at to place its values (grows by a few per value, also where many rows
  // share one time).
  long long addRowVisits = 0;

  // Empties the values, formulas and settings (not the fields marked "kept by Clear"). Returns 0.
  int Clear();

  // Stores one value (never overwriting one): into every row at exactly this time that lacks the
  // name, else into a new row after the rows of equal time. Returns 0.
  int Add(const std::string& name, double time, const DataValue& value) override;
  // Code that changes rows other than through Add (values put into or taken out of rows, rows
  // replaced) calls this, so that Add looks at the rows of the next time afresh.
  void ForgetPlacement() { openGroup_.valid = false; }
  // Stores one output of a function block into an existing row (an existing value stays; no row
  // is created). Counts the value and its name as Add does. Returns 0.
  int AddFunctionOutput(DataRow& row, const std::string& name, const DataValue& value);
  // Stores a value computed from one row into that row (replacing a value of the name there),
  // counted as Add counts. Returns 0.
  int AddToRow(RowMap::iterator row, const std::string& name, const DataValue& value);
  // AddToRow of a number value for each (row, number), with the name looked up once.
  void AddNumbersToRows(const std::string& name, const std::vector<std::pair<RowMap::iterator, double>>& results);

  // Returns 1.
  int AppendFormulaPrelude(const std::string& text);
  // Returns -1 always (callers ignore it).
  int AddFormula(const std::string& resultName, const std::string& expression);
  // Records each non-empty format for a name that has none yet. Returns 0.
  int SetFormats(std::map<std::string, std::string> formats);
  // "h:m:s"; a leading '-' negates the whole shift. Other piece counts leave the shift unchanged.
  void SetOutputTimeShift(const std::string& text);
  std::string GetMessage() const;

  // Interpolation and line trimming.
  int InterpolateAll();
  int InterpolateNumbers(const std::string& name, Interpolator<double> interpolator);
  int InterpolateIntegers(const std::string& name, Interpolator<int> interpolator);
  int InterpolateTexts(const std::string& name, Interpolator<std::string> interpolator);
  void SetInterpolatedFlag(const std::string& name, int flag);
  // 0 when rows remain, -1 when none remain or the line variable cannot be used.
  int SimpleLineTrim(const std::string& lineName);
  // The number of removal marks, or -1.
  int LineTrim(const std::string& lineName);

  // Per-variable statistics for the run summary. Returns 0.
  int PrintStatistics(std::ostream& out) const;

  // Chunk processing.
  // savedRows and the saved column maps become copies of rows and the column maps. Returns 0.
  int SaveMaps();
  // The reverse of SaveMaps; the saved copies stay, so every chunk restores the same state.
  // Returns 0.
  int RestoreMaps();
  // Copies every row of other into rows (after rows of equal time) and counts its values as Add
  // does.
  void InsertRows(const RowMap& other);
  // Rows and their values from the general heap while preferred (calls with true and false pair
  // up): for chunk processing, whose few rows at a time reuse the memory its index gives back.
  void PreferGeneralHeapForRows(bool prefer);
  // Drops the names from the column maps (counts, types, formats); rows keep their values.
  void RemoveVariables(std::vector<std::string> names);

 private:
  // The rows of the time Add stored at last, while only Add has changed rows since that time's
  // first row was made. Each Add puts its value into every row there that lacks the name, or
  // opens a new last row: so the rows that lack a name are always the last ones, and Add finds
  // them from the back without looking at the others. Valid only while the row count and the
  // last row of that time are as Add left them and nothing called ForgetPlacement.
  // A copy of the store starts without one (its iterator belongs to the other map).
  struct OpenGroup {
    bool valid = false;
    double time = 0.0;
    RowMap::iterator last;
    std::size_t rowCount = 0;
    OpenGroup() = default;
    OpenGroup(const OpenGroup&) {}
    OpenGroup& operator=(const OpenGroup&) {
      valid = false;
      return *this;
    }
  };
  OpenGroup openGroup_;

  // Counts values added under a name as Add does; the first type of a name stays.
  void CountAdded(const std::string& name, int type, int added);
  void EraseRowsAt(const std::vector<double>& times);
  int TrimLineEnds(const std::string& lineName, bool forward);

 public:
  // Whole-store operations of the map filters.
  // Empties the rows, then moves every row of other into them in order (rows of equal time keep
  // their order); other is left empty.
  void ReplaceRows(RowMap& other);
  // RemoveVariables (above) also serves the filter that removes variables.
};

// {type, 0, number, 0, ""} added through the store's Add; returns Add's result.
int AddNumberValue(int type, CStorageBase* store, const std::string& name, double time, double number);

// {2, 0, 0.0, 0, text}.
DataValue MakeTextValue(const std::string& text);

// The RecordCallback of ordinary parsing: Add, result ignored; returns 0.
int StoreRecord(CStorageBase* target, std::string name, double time, DataValue value);

// 1 when the extension after the last '.' is XYZ in any case, else 0.
int IsXyzOutput(const std::string& fileName);

// Hands every value of the rows, in time order and by name within a row, to the store's Add
// (flags included).
void AddRowsFrom(CStorageBase* store, const RowMap& rows);

#endif
