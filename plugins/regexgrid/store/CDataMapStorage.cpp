#include "CDataMapStorage.h"

#include <cmath>
#include <iomanip>
#include <set>

#include "NumberText.h"

CDataMapStorage::CDataMapStorage()
    : retainedRowLimit(10),
      lastWrittenTime(0.0),
      baseDate(-1.0),
      evaluateOnDump(0),
      addCount(0),
      reportCounts(0),
      outputFile(nullptr),
      xyzOutput(0),
      chunkMode(0),
      roundOff(0.0),
      outputTimeShift(0.0),
      writeError(0) {
  Clear();
}

CDataMapStorage::~CDataMapStorage() { Clear(); }

int CDataMapStorage::Clear() {
  rows.clear();
  valueCounts.clear();
  valueTypes.clear();
  outputFormats.clear();
  savedRows.clear();
  savedValueCounts.clear();
  savedValueTypes.clear();
  savedOutputFormats.clear();
  formulaExpressions.clear();
  formulaNames.clear();
  retainedRows.clear();
  numberFormat = "%.5lf";
  mainVariable.clear();
  lineVariable.clear();
  outputMode.clear();
  showInterval.clear();
  formulaPrelude.clear();
  currentLine.clear();
  baseDate = -1.0;
  evaluateOnDump = 0;
  addCount = 0;
  reportCounts = 0;
  retainedRowLimit = 10;
  lastWrittenTime = 0.0;
  return 0;
}

int CDataMapStorage::Add(const std::string& name, double time, const DataValue& value) {
  ++addCount;
  if (roundOff > 0.0) time = std::floor(time * roundOff + 0.5) / roundOff;
  // A NaN key would break the ordering of the row map for every later value.
  if (std::isnan(time)) return 0;

  valueTypes.emplace(name, value.type);

  bool placed = false;
  auto range = rows.equal_range(time);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.count(name) == 0) {
      it->second.emplace(name, value);
      placed = true;
    }
  }
  if (!placed) {
    // The hint at the end of the equal range puts the new row after the rows of equal time.
    auto row = rows.emplace_hint(range.second, time, DataRow());
    row->second.emplace(name, value);
  }
  ++valueCounts[name];
  return 0;
}

int CDataMapStorage::AppendFormulaPrelude(const std::string& text) {
  formulaPrelude += text;
  return 1;
}

int CDataMapStorage::AddFormula(const std::string& resultName, const std::string& expression) {
  formulaExpressions.push_back(expression);
  formulaNames.push_back(resultName);
  return -1;
}

int CDataMapStorage::SetFormats(std::map<std::string, std::string> formats) {
  for (auto& entry : formats) {
    if (!entry.second.empty()) outputFormats.emplace(entry.first, entry.second);
  }
  return 0;
}

void CDataMapStorage::SetOutputTimeShift(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == ':') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else if (c != '\r' && c != '\n') {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  if (pieces.size() != 3) return;

  // A leading '-' belongs to the whole shift ("-2:30:00" is two and a half hours back), not
  // only to the hours.
  std::size_t first = pieces[0].find_first_not_of(" \t");
  bool negative = first != std::string::npos && pieces[0][first] == '-';
  double hours = std::fabs(static_cast<double>(TextToInt(pieces[0].c_str())));
  double minutes = static_cast<double>(TextToInt(pieces[1].c_str()));
  double seconds = TextToDouble(pieces[2].c_str());
  double shift = hours * 3600.0 + minutes * 60.0 + seconds;
  outputTimeShift = negative ? -shift : shift;
}

std::string CDataMapStorage::GetMessage() const { return message; }

int CDataMapStorage::PrintStatistics(std::ostream& out) const {
  std::map<std::string, int> rowCounts;
  bool mainFound = false;
  for (const auto& row : rows) {
    for (const auto& value : row.second) ++rowCounts[value.first];
    if (!mainVariable.empty() && row.second.count(mainVariable) != 0) mainFound = true;
  }
  out << std::left;
  if (!mainVariable.empty() && !mainFound) out << "Main variable \"" << mainVariable << "\" not found!\n\n";
  out << std::setw(20) << "Variable" << std::setw(20) << "Row count " << std::setw(20) << "Int. count" << "\n";
  for (const auto& entry : valueCounts) {
    auto found = rowCounts.find(entry.first);
    int held = found == rowCounts.end() ? 0 : found->second;
    out << std::setw(20) << entry.first << std::setw(20) << entry.second << std::setw(20) << held << "\n";
  }
  return 0;
}

int AddNumberValue(int type, CStorageBase* store, const std::string& name, double time, double number) {
  DataValue value;
  value.type = type;
  value.number = number;
  return store->Add(name, time, value);
}

DataValue MakeTextValue(const std::string& text) {
  DataValue value;
  value.type = kTextValue;
  value.text = text;
  return value;
}

int StoreRecord(CStorageBase* target, std::string name, double time, DataValue value) {
  target->Add(name, time, value);
  return 0;
}

int IsXyzOutput(const std::string& fileName) {
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return 0;
  std::string ext = fileName.substr(dot + 1);
  if (ext.size() != 3) return 0;
  return (ext[0] == 'x' || ext[0] == 'X') && (ext[1] == 'y' || ext[1] == 'Y') && (ext[2] == 'z' || ext[2] == 'Z')
             ? 1
             : 0;
}
