/*
 * Writes the store's rows as a tab-separated table, one line per row, possibly as one of several
 * chunks. WriteOutputTable writes the header only for chunk 0 and builds one CellFormats per
 * variable in valueCounts order. It then walks the rows in time order, writing each variable's
 * cell or "*", then any formula results, then the row's date and time. Text collects in a buffer
 * that is written about once per megabyte. A failed write or flush sets store.writeError and
 * counts one message, but rows are still formatted and counted. The seam carries the last row's
 * time from one chunk to the next.
 */
#include "OutputTable.h"

#include <memory>
#include <string>
#include <vector>

#include "Formulas.h"
#include "NumberText.h"
#include "OutputFormat.h"
#include "PreparedFormat.h"
#include "SurveyTime.h"

const char* const kOutputWriteErrorMessage = "Cannot write output file";

namespace {

// Used when the store's own number format fails validation.
const char* const kDefaultNumberFormat = "%.5lf";
// A variable with this format prints as two columns, date and time, and never goes through printf.
const char* const kTimeFormat = "time";

// The cell formats of one variable, validated for the kind of each value when first needed, so
// that a task file's format never reaches printf with an argument it does not fit.
class CellFormats {
 public:
  CellFormats(const std::string& name, const std::string& format, const std::string& numberDefault,
              MessageCountMap& messages)
      : name_(name), format_(format), numberDefault_(numberDefault), messages_(messages) {}

  bool IsTime() const { return format_ == kTimeFormat; }

  // Validation happens once per kind and only when a value of that kind appears. So a format that
  // is invalid for integers gives no message while the variable holds only numbers. The tab is
  // appended after validation so it never affects the check.
  const PreparedFormat& For(FormatKind kind) {
    Entry& e = entries_[static_cast<int>(kind)];
    if (!e.ready) {
      e.ready = true;
      // For numbers the fallback is the store's already validated number format.
      const std::string fallback = kind == FormatKind::Number    ? numberDefault_
                                   : kind == FormatKind::Integer ? std::string("%d")
                                                                 : std::string("%s");
      if (format_.empty()) {
        e.format = fallback;
      } else if (!ValidateOutputFormat(format_, kind, &e.format)) {
        e.format = fallback;
        CountMessage(messages_, "Invalid output format \"" + format_ + "\" of variable \"" + name_ + "\"");
      }
      e.format += "\t";
      e.prepared = PreparedFormat(e.format);
    }
    return e.prepared;
  }

 private:
  struct Entry {
    bool ready = false;
    std::string format;
    PreparedFormat prepared;
  };
  std::string name_;
  std::string format_;
  std::string numberDefault_;
  MessageCountMap& messages_;
  // Indexed by the FormatKind value.
  Entry entries_[3];
};

// The date and time texts of survey times, as SecondsToText writes them, worked out once per
// distinct second: rows come in time order, so most share the second of the row before.
class DateTimeText {
 public:
  // Appends the date, `between`, the time, `after`.
  void Append(std::string& out, double t, char between, char after) {
    std::int64_t second = 0;
    int milliseconds = 0;
    if (SplitSeconds(t, &second, &milliseconds)) {
      // Date and time texts are rebuilt only when the whole second changes; milliseconds are
      // appended every time. Example: 10.2, 10.7, 11.1 rebuilds twice.
      if (second != second_) {
        second_ = second;
        WholeSecondsToText(second, &date_, &time_);
      }
      out += date_;
      out += between;
      out += time_;
      AppendMilliseconds(out, milliseconds);
    } else {
      // When the time cannot be split, both texts are left empty but the separators stay, so the
      // columns stay aligned.
      out += between;
    }
    out += after;
  }

 private:
  std::int64_t second_ = -1;
  std::string date_, time_;
};

void AppendCell(std::string& line, const RowEntry& value, CellFormats& formats, double timeShift,
                DateTimeText& dateTime) {
  const bool numeric = IsNumericType(value.type);
  if (formats.IsTime()) {
    // Two columns: the date and time of the value. An integer is taken as seconds too; a text or an
    // unknown type has no time.
    if (numeric || value.type == kIntegerValue) {
      const double seconds = numeric ? value.number : static_cast<double>(value.integer);
      dateTime.Append(line, seconds + timeShift, '\t', '\t');
    } else {
      // A time cell fills two columns, so it needs two placeholders.
      line += "*\t*\t";
    }
    return;
  }
  if (numeric) {
    formats.For(FormatKind::Number).Append(line, value.number);
  } else if (value.type == kIntegerValue) {
    formats.For(FormatKind::Integer).Append(line, value.integer);
  } else if (value.type == kTextValue) {
    formats.For(FormatKind::Text).Append(line, EntryText(value).c_str());
  } else {
    line += "*\t";
  }
}

// A partial write counts as a failure.
bool Write(FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

int WriteOutputTable(MessageCountMap& messages, TableSeam* seam, CDataMapStorage& store, FILE* file,
                     int chunkNumber) {
  // With no file nothing is written, yet rows are still counted and the write error is reported at
  // the end.
  bool writeOk = file != nullptr;

  const bool onDump = store.evaluateOnDump != 0 && !store.formulaNames.empty();
  std::unique_ptr<CFormulaState> formulas;
  if (onDump) {
    formulas.reset(new CFormulaState());
    // Without a state the formula columns stay, with "*" cells.
    if (!formulas->Ok()) messages.emplace("Cannot initialize LUA!", 0);
  }
  const bool interval = store.showInterval == "true";
  const bool completeRowsOnly = store.outputMode == "true";

  std::string numberFormat;
  // An invalid store format gets a counted message and kDefaultNumberFormat.
  if (!ValidateOutputFormat(store.numberFormat, FormatKind::Number, &numberFormat)) {
    CountMessage(messages, "Invalid output format \"" + store.numberFormat + "\"");
    numberFormat = kDefaultNumberFormat;
  }
  const PreparedFormat defaultCell(numberFormat + "\t");
  // The seconds and interval columns always use five decimals, whatever the store's number format.
  const PreparedFormat secondsCell("%.5lf\t");

  std::string text;
  std::vector<std::string> names;
  std::vector<CellFormats> cells;
  // Chunk 0 also empties currentLine, so the first line text seen counts as a change.
  if (chunkNumber == 0) {
    if (store.xyzOutput) text += "/\t";
    if (store.baseDate > 0) text += "time(seconds)\t";
    if (interval) text += "interval(sec)\t";
    store.currentLine.clear();
  }
  for (const auto& entry : store.valueCounts) {
    auto format = store.outputFormats.find(entry.first);
    cells.emplace_back(entry.first, format == store.outputFormats.end() ? std::string() : format->second, numberFormat,
                       messages);
    names.push_back(entry.first);
    if (chunkNumber == 0) {
      if (cells.back().IsTime()) {
        AppendText(text, "%s_date\t%s_time\t", entry.first.c_str(), entry.first.c_str());
      } else {
        AppendText(text, "%s\t", entry.first.c_str());
      }
    }
  }
  std::vector<int> handles;
  if (onDump) {
    for (std::size_t k = 0; k < store.formulaNames.size(); ++k) {
      if (chunkNumber == 0) AppendText(text, "%s\t", store.formulaNames[k].c_str());
      const std::string expression = k < store.formulaExpressions.size() ? store.formulaExpressions[k] : "";
      // Formulas are compiled for every chunk, though their header names go only into chunk 0. A
      // missing expression compiles as an empty one.
      handles.push_back(formulas->Compile(FormulaChunkText(store.formulaPrelude, expression)));
    }
  }
  if (chunkNumber == 0) {
    text += "date time\n";
    writeOk = writeOk && Write(file, text);
  }

  // Rows gather in one buffer that is written whenever it holds a megabyte.
  const std::size_t kFlushSize = 1u << 20;
  text.clear();
  text.reserve(kFlushSize + 4096);
  // A later chunk goes on from the row the previous chunk wrote last, so that the interval
  // column reads as in one table.
  double previousTime = seam != nullptr && chunkNumber > 0 ? seam->previousTime : -1.0;
  int written = 0;
  std::vector<double> inputs;
  DateTimeText rowTime, cellTime;
  const NameColumns columns(names);
  const NameId lineId = store.lineVariable.empty() ? 0 : InternName(store.lineVariable);
  const NameId mainId = store.mainVariable.empty() ? 0 : InternName(store.mainVariable);
  for (auto it = store.rows.begin(); it != store.rows.end(); ++it) {
    const double t = it->first;
    const DataRow& row = it->second;
    // Skipped rows do not update previousTime.
    if (completeRowsOnly && row.size() != store.valueTypes.size()) continue;

    // The flush check runs before a row is added, so the buffer can grow a little past kFlushSize.
    if (text.size() >= kFlushSize) {
      writeOk = writeOk && Write(file, text);
      text.clear();
    }
    if (!store.lineVariable.empty()) {
      const RowEntry* line = row.FindEntry(lineId);
      if (line != nullptr) {
        const std::string& lineText = EntryText(*line);
        // A new line restarts the interval, so the first row of each line shows 0.0.
        if (lineText != store.currentLine) {
          previousTime = -1.0;
          if (store.xyzOutput) AppendText(text, "LINE %s\n", lineText.c_str());
          store.currentLine = lineText;
        }
      } else if (store.xyzOutput && store.currentLine.empty()) {
        text += "LINE 0\n";
        store.currentLine = "0";
      }
    }
    if (!store.mainVariable.empty()) {
      const RowEntry* main = row.FindEntry(mainId);
      // Rows lacking the main variable, or holding it as an interpolated value, are left out. The
      // line check above still runs for them, so a LINE header can appear without a row under it.
      if (main == nullptr || EntryInterpolated(*main) != 0) continue;
    }

    if (store.baseDate > 0) secondsCell.Append(text, t - store.baseDate);
    if (interval) {
      // A previous time of 0 or below is treated as no previous row.
      if (previousTime > 0) {
        secondsCell.Append(text, t - previousTime);
      } else {
        text += "0.0\t";
      }
    }
    previousTime = t;

    // The row's values and the columns are both in name order: one walk fills the cells.
    std::size_t next = 0;
    const RowEntry* entries = row.entries();
    for (std::size_t k = 0; k < row.size(); ++k) {
      const int column = columns.Of(EntryName(entries[k]));
      // A column before next would repeat or go backwards, so it is skipped. The loop that follows
      // fills any skipped columns with placeholders, two for a time column.
      if (column < 0 || static_cast<std::size_t>(column) < next) continue;
      for (; next < static_cast<std::size_t>(column); ++next) text += cells[next].IsTime() ? "*\t*\t" : "*\t";
      AppendCell(text, entries[k], cells[next], store.outputTimeShift, cellTime);
      ++next;
    }
    // Columns after the row's last value get placeholders.
    for (; next < names.size(); ++next) text += cells[next].IsTime() ? "*\t*\t" : "*\t";
    if (onDump) {
      CollectFormulaInputs(row, columns, &inputs);
      for (std::size_t k = 0; k < handles.size(); ++k) {
        double result = 0.0;
        bool isNumber = false;
        // A result that is not a number is still printed, with a counted message. A missing state
        // or a failed run gives "*".
        if (formulas->Ok() && formulas->Run(handles[k], names, inputs, &result, &isNumber) == 0) {
          defaultCell.Append(text, result);
          if (!isNumber) CountMessage(messages, FormulaNotNumberMessage(store.formulaNames[k]));
        } else {
          text += "*\t";
          CountMessage(messages, FormulaFailureMessage(store.formulaNames[k]));
        }
      }
    }
    // The space and the row's date and time end the line under the "date time" header.
    text += ' ';
    rowTime.Append(text, t + store.outputTimeShift, ' ', '\n');
    ++written;
  }
  if (!text.empty()) writeOk = writeOk && Write(file, text);
  formulas.reset();
  // The seam is updated even after a failed write.
  if (seam != nullptr) seam->previousTime = previousTime;

  // Buffered write failures show up only at fflush or through ferror.
  if (file != nullptr && (std::fflush(file) != 0 || std::ferror(file))) writeOk = false;
  if (!writeOk) {
    store.writeError = 1;
    CountMessage(messages, kOutputWriteErrorMessage);
  }
  return written;
}
