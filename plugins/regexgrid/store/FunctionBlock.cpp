/*
 * Runs a built-in function block over the store's rows one segment at a time and writes its
 * results back into those rows. GatherFunctionInputs picks the segment: all rows when the store
 * has no line variable, else the run of rows that share one line text. GatherRow keeps only rows
 * that hold every input, and for each kept row it records the input values, the time and a pointer
 * to the row, all at the same index. RunFunctionBlock passes each segment's lists to the function,
 * then stores every output value that exists and is not NaN into the row at the same index.
 */
#include "FunctionBlock.h"

#include <cmath>

#include "NumberText.h"

namespace {

// Appends the row to the segment when it holds every input as a number.
std::vector<NameId> NameIds(const std::vector<std::string>& names) {
  // Ids keep the order of the names, so ids[k] belongs to inputNames[k] and to segment.inputs[k].
  std::vector<NameId> ids;
  for (const std::string& name : names) ids.push_back(InternName(name));
  return ids;
}

// Every input is checked before anything is appended, so inputs, times and rows always grow
// together and index i means the same row in each list.
void GatherRow(DataRow& row, double time, const std::vector<NameId>& inputIds, FunctionSegment& segment) {
  for (NameId id : inputIds) {
    const RowEntry* value = row.FindEntry(id);
    if (value == nullptr || !IsNumericType(value->type)) return;
  }
  // The repeated FindEntry cannot return null here: the loop above has just found each entry.
  for (std::size_t k = 0; k < inputIds.size(); ++k) segment.inputs[k].push_back(row.FindEntry(inputIds[k])->number);
  segment.times.push_back(time);
  segment.rows.push_back(&row);
}

// The line text of a row, or null when the row has none (no line value, or an empty text).
const std::string* LineText(const DataRow& row, NameId lineId) {
  const RowEntry* value = row.FindEntry(lineId);
  if (value == nullptr || EntryText(*value).empty()) return nullptr;
  return &EntryText(*value);
}

}  // namespace

FunctionSegment GatherAlignedRows(CDataMapStorage& store, const std::vector<std::string>& inputNames) {
  FunctionSegment segment;
  // There is one list per input name even when no row qualifies, so the function always gets as
  // many input lists as names.
  segment.inputs.resize(inputNames.size());
  const std::vector<NameId> inputIds = NameIds(inputNames);
  for (auto& entry : store.rows) GatherRow(entry.second, entry.first, inputIds, segment);
  return segment;
}

bool GatherFunctionInputs(CDataMapStorage& store, RowMap::iterator start,
                          const std::vector<std::string>& inputNames, FunctionSegment& segment,
                          RowMap::iterator& next, bool& last) {
  if (store.lineVariable.empty()) {
    // Without a line variable the whole store is a single segment, which is also the last one.
    segment = GatherAlignedRows(store, inputNames);
    next = store.rows.end();
    last = true;
    return true;
  }
  segment = FunctionSegment();
  segment.inputs.resize(inputNames.size());
  const std::vector<NameId> inputIds = NameIds(inputNames);
  const NameId lineId = InternName(store.lineVariable);
  // Rows without a line text are skipped entirely: they are not gathered and they do not end the
  // segment. Example: lines A, none, A, B gives a segment of the two A rows, and next points at B.
  const std::string* lineName = nullptr;
  for (auto it = start; it != store.rows.end(); ++it) {
    const std::string* text = LineText(it->second, lineId);
    if (!text) continue;
    if (!lineName) {
      lineName = text;
    } else if (*text != *lineName) {
      // The first row with a different line text is not gathered here; it starts the next segment.
      next = it;
      last = false;
      return true;
    }
    GatherRow(it->second, it->first, inputIds, segment);
  }
  next = store.rows.end();
  last = true;
  // False only when no row from start on had a line text.
  return lineName != nullptr;
}

void RunFunctionBlock(InternalCallback function, std::string& message, CDataMapStorage& store,
                      const std::string& blockName, std::map<std::string, std::string> parameters,
                      std::vector<std::string> inputNames, std::vector<std::string> outputNames) {
  // With no function or an empty store, nothing runs and message is left unchanged.
  if (!function || store.rows.empty()) return;
  std::vector<std::vector<double>> outputs(outputNames.size());
  int rowsWithoutOutputs = 0;
  RowMap::iterator start = store.rows.begin();
  for (;;) {
    FunctionSegment segment;
    RowMap::iterator next;
    bool last = true;
    if (!GatherFunctionInputs(store, start, inputNames, segment, next, last)) break;
    // With no input names, every row of a segment qualifies. Otherwise an empty segment stops the
    // whole block, and earlier segments keep their outputs.
    if (!inputNames.empty() && segment.rows.empty()) {
      message += "Function \"" + blockName + "\" missing some input variables\n";
      break;
    }
    std::vector<std::vector<double>*> inputLists;
    for (auto& list : segment.inputs) inputLists.push_back(&list);
    std::vector<std::vector<double>*> outputLists;
    for (auto& list : outputs) {
      // The output lists are reused across segments, so each one is emptied before the next call.
      list.clear();
      outputLists.push_back(&list);
    }
    // A nonzero return puts a prefix before whatever the function wrote into message and stops the
    // block.
    if (function(parameters, &inputLists, &outputLists, &segment.times, &message) != 0) {
      message = "Function \"" + blockName + "\" Reported error:\n" + message;
      break;
    }
    // A function may fill fewer values than rows (or none for an output it does not know), and
    // gives NaN where it has no value for a row: only the values that exist are stored.
    for (std::size_t i = 0; i < segment.rows.size(); ++i) {
      bool stored = false, refused = false;
      for (std::size_t k = 0; k < outputNames.size(); ++k) {
        // Output lists shorter than the segment leave the remaining rows without that output.
        if (i >= outputs[k].size()) continue;
        if (std::isnan(outputs[k][i])) {
          refused = true;
          continue;
        }
        DataValue value;
        value.number = outputs[k][i];
        store.AddFunctionOutput(*segment.rows[i], outputNames[k], value);
        stored = true;
      }
      // Only rows where some output was NaN and nothing was stored are counted. Example: one NaN
      // and one value gives a row that is not counted.
      if (refused && !stored) ++rowsWithoutOutputs;
    }
    if (last) break;
    start = next;
  }
  // The count goes to store.message, not to message, so it never counts as the block's failure.
  if (rowsWithoutOutputs > 0)
    store.message += FormatText("Function \"%s\": %d records got no outputs (an input that is not a finite number)\n",
                                blockName.c_str(), rowsWithoutOutputs);
}
