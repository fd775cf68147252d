#include "CDataMapStorage.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <tuple>

#include "NumberText.h"

CDataMapStorage::CDataMapStorage()
    : rows(&rowPool_.resource),
      savedRows(&rowPool_.resource),
      baseDate(-1.0),
      evaluateOnDump(0),
      addCount(0),
      reportCounts(0),
      outputFile(nullptr),
      xyzOutput(0),
      roundOff(0.0),
      outputTimeShift(0.0),
      writeError(0) {
  Clear();
}

CDataMapStorage::~CDataMapStorage() { Clear(); }

int CDataMapStorage::Clear() {
  ForgetPlacement();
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
  // Nothing holds a node of the pool now.
  rowPool_.resource.ReleaseAll(true);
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
  roomForEveryVariable = false;
  return 0;
}

int CDataMapStorage::Add(const std::string& name, double time, const DataValue& value) {
  // A NaN key would break the ordering of the row map for every later value; such a value is
  // not stored, so it is not counted either.
  if (std::isnan(time)) return 0;
  if (roundOff > 0.0) time = std::floor(time * roundOff + 0.5) / roundOff;

  const NameId id = InternName(name);
  // Records mostly come in time order: a time after the last row's needs no search of the map.
  std::pair<RowMap::iterator, RowMap::iterator> range;
  if (rows.empty() || rows.rbegin()->first < time) {
    range = {rows.end(), rows.end()};
  } else {
    range = rows.equal_range(time);
  }
  const bool fresh = range.first == range.second;
  // Compared, never dereferenced: the cached row may be gone when the check fails.
  const bool open = !fresh && openGroup_.valid && openGroup_.time == time && openGroup_.rowCount == rows.size() &&
                    openGroup_.last == std::prev(range.second);
  bool placed = false;
  if (open) {
    // The rows lacking the name are the last ones: fill them from the back up to one that holds it.
    for (auto it = range.second; it != range.first;) {
      --it;
      ++addRowVisits;
      if (!it->second.Add(id, value)) break;
      placed = true;
    }
  } else {
    for (auto it = range.first; it != range.second; ++it) {
      ++addRowVisits;
      if (it->second.Add(id, value)) placed = true;
    }
  }
  RowMap::iterator last;
  if (placed) {
    last = std::prev(range.second);
  } else {
    // The hint at the end of the equal range puts the new row after the rows of equal time.
    last = rows.emplace_hint(range.second, std::piecewise_construct, std::forward_as_tuple(time),
                             std::forward_as_tuple());
    // Interpolation later gives the row a value of (nearly) every variable, and the formulas
    // theirs: room for all of them now spares the row its growth steps and the heap the blocks
    // each step leaves behind.
    if (roomForEveryVariable)
      last->second.reserve(valueTypes.size() + (valueTypes.count(name) != 0 ? 0 : 1) + formulaNames.size());
    last->second.Add(id, value);
  }
  // A time whose rows Add did not make from the first one on may lack names anywhere.
  openGroup_.valid = fresh || open;
  openGroup_.time = time;
  openGroup_.last = last;
  openGroup_.rowCount = rows.size();
  CountAdded(name, value.type, 1);
  return 0;
}

void CDataMapStorage::PreferGeneralHeapForRows(bool prefer) {
  rowPool_.resource.PreferGeneralHeap(prefer);
  PreferGeneralHeapForRowValues(prefer);
}

int CDataMapStorage::AddToRow(RowMap::iterator row, const std::string& name, const DataValue& value) {
  ForgetPlacement();
  row->second.Set(InternName(name), value);
  CountAdded(name, value.type, 1);
  return 0;
}

void CDataMapStorage::AddNumbersToRows(const std::string& name,
                                       const std::vector<std::pair<RowMap::iterator, double>>& results) {
  if (results.empty()) return;
  ForgetPlacement();
  const NameId id = InternName(name);
  DataValue value;
  for (const auto& r : results) {
    value.number = r.second;
    r.first->second.Set(id, value);
  }
  CountAdded(name, kNumberValue, static_cast<int>(results.size()));
}

void CDataMapStorage::CountAdded(const std::string& name, int type, int added) {
  addCount += added;
  // try_emplace: emplace would build (and drop) a map node on every call for a known name.
  valueTypes.try_emplace(name, type);
  valueCounts.try_emplace(name, 0).first->second += added;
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
  // Values held per name id, counted without a look-up by name.
  std::vector<int> rowCounts;
  NameId mainId = 0;
  const bool mainKnown = !mainVariable.empty() && FindNameId(mainVariable, &mainId);
  bool mainFound = false;
  for (const auto& row : rows) {
    const RowEntry* entries = row.second.entries();
    for (std::size_t i = 0; i < row.second.size(); ++i) {
      const NameId id = EntryName(entries[i]);
      if (id >= rowCounts.size()) rowCounts.resize(id + 1, 0);
      ++rowCounts[id];
      if (mainKnown && id == mainId) mainFound = true;
    }
  }
  out << std::left;
  if (!mainVariable.empty() && !mainFound) out << "Main variable \"" << mainVariable << "\" not found!\n\n";
  out << std::setw(20) << "Variable" << std::setw(20) << "Row count " << std::setw(20) << "Int. count" << "\n";
  for (const auto& entry : valueCounts) {
    NameId id;
    const int held = FindNameId(entry.first, &id) && id < rowCounts.size() ? rowCounts[id] : 0;
    out << std::setw(20) << entry.first << std::setw(20) << entry.second << std::setw(20) << held << "\n";
  }
  return 0;
}

int CDataMapStorage::AddFunctionOutput(DataRow& row, const std::string& name, const DataValue& value) {
  ForgetPlacement();
  row.Add(InternName(name), value);
  CountAdded(name, kNumberValue, 1);  // also when the row kept its own value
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

namespace {

// The store side shared by the three interpolation operations: collect samples and targets in
// one pass over the rows, interpolate, and put the produced values into the target rows.
// isSample(type) tells which value types the operation handles; sampleOf reads a sample (and may
// normalise it in place); makeValue builds the stored value of a result.
template <class T, class IsSample, class SampleOf, class MakeValue>
int InterpolateVariable(CDataMapStorage& store, const std::string& name, Interpolator<T> interpolator,
                        IsSample isSample, SampleOf sampleOf, MakeValue makeValue) {
  auto count = store.valueCounts.find(name);
  if (count == store.valueCounts.end() || count->second < 2) return -1;
  const NameId id = InternName(name);

  // Room for every row at once, so that the lists are never copied as they grow (pages of the
  // room that no value reaches are never touched).
  std::vector<double> sampleTimes;
  std::vector<T> sampleValues;
  std::vector<double> targetTimes;
  std::vector<DataRow*> targetRows;
  sampleTimes.reserve(store.rows.size());
  sampleValues.reserve(store.rows.size());
  targetTimes.reserve(store.rows.size());
  targetRows.reserve(store.rows.size());
  // The type of new values comes from the samples: a value of another type in between (an
  // integer among numbers) must not decide how interpolated numbers are stored and printed.
  int sampleType = 0;
  for (auto& row : store.rows) {
    RowEntry* found = row.second.FindEntry(id);
    if (found != nullptr) {
      if (isSample(found->type)) {
        sampleType = found->type;
        sampleTimes.push_back(row.first);
        sampleValues.push_back(sampleOf(*found));
      }
    } else if (!sampleTimes.empty() && row.first >= sampleTimes.front()) {
      targetTimes.push_back(row.first);
      targetRows.push_back(&row.second);
    }
  }
  if (sampleTimes.size() < 2 || targetTimes.empty()) return -1;

  std::vector<T> out;
  int produced = interpolator(sampleTimes, sampleValues, targetTimes, &out);
  if (produced <= 0) return -1;
  store.ForgetPlacement();
  for (std::size_t k = 0; k < out.size() && k < targetRows.size(); ++k) {
    DataValue value;
    if (makeValue(out[k], sampleType, &value)) targetRows[k]->Add(id, value);
  }
  return produced;
}

}  // namespace

namespace {

// The built-in interpolators on the rows themselves, for several variables in two passes over
// the rows whatever their number: a first pass counts each variable's samples and normalises
// stored angles; the second gives every row after a variable's first sample that lacks the
// variable the value of the segment around its time (the first sample of a segment of zero
// width), until the last sample. Each variable reads its next sample through a cursor of its own
// that runs ahead of the pass. The same targets, segments and values as collecting samples and
// targets per variable and calling the interpolator, without lists of samples or targets.
enum class RowsKind { kLinear, kAngle, kText };

struct RowsJob {
  NameId id = 0;
  RowsKind kind = RowsKind::kLinear;
  std::size_t samples = 0;
  int sampleType = 0;         // of the last sample: the type of the new values
  std::size_t firstRow = 0;   // ordinal of the row of the first sample
  RowMap::iterator first;     // that row
  int produced = 0;
  // The segment: samples j and j + 1, the latter in the row of the cursor.
  RowMap::iterator ahead;
  double x0 = 0.0, x1 = 0.0;
  double y0 = 0.0, y1 = 0.0;
  const SharedText* text0 = nullptr;
  const SharedText* text1 = nullptr;
  // Texts: the pair judged last, and whether its text goes into rows.
  const SharedText* judged0 = nullptr;
  const SharedText* judged1 = nullptr;
  bool judgedAny = false;
  bool stored = false;

  bool IsSample(int type) const { return kind == RowsKind::kText ? type == kTextValue : IsNumericType(type); }
  // The sample in the cursor's row, if it holds one.
  bool ReadAhead() {
    const RowEntry* e = ahead->second.FindEntry(id);
    if (e == nullptr || !IsSample(e->type)) return false;
    x1 = ahead->first;
    if (kind == RowsKind::kText) text1 = e->text;
    else y1 = e->number;
    return true;
  }
  // Moves the segment on by one sample; false after the last.
  bool Advance(RowMap::iterator end) {
    x0 = x1;
    y0 = y1;
    text0 = text1;
    for (++ahead; ahead != end; ++ahead)
      if (ReadAhead()) return true;
    return false;
  }
};

void InterpolateOnRows(CDataMapStorage& store, std::vector<RowsJob>& jobs) {
  if (jobs.empty()) return;
  NameId top = 0;
  for (const RowsJob& job : jobs) top = std::max(top, job.id);
  std::vector<int> slotOf(static_cast<std::size_t>(top) + 1, -1);
  for (std::size_t s = 0; s < jobs.size(); ++s) slotOf[jobs[s].id] = static_cast<int>(s);
  auto slot = [&](const RowEntry& e) {
    const NameId name = EntryName(e);
    return name <= top ? slotOf[name] : -1;
  };

  std::size_t ordinal = 0;
  for (auto it = store.rows.begin(); it != store.rows.end(); ++it, ++ordinal) {
    RowEntry* e = it->second.begin().entry();
    for (RowEntry* last = e + it->second.size(); e != last; ++e) {
      const int s = slot(*e);
      if (s < 0) continue;
      RowsJob& job = jobs[static_cast<std::size_t>(s)];
      if (!job.IsSample(e->type)) continue;
      if (job.kind != RowsKind::kText) e->number = NormalizeAngle(e->type, e->number);
      job.sampleType = e->type;
      if (job.samples++ == 0) {
        job.firstRow = ordinal;
        job.first = it;
      }
    }
  }

  // Variables in the order their first samples come; each takes part from the row after it.
  std::vector<RowsJob*> waiting;
  for (RowsJob& job : jobs) {
    if (job.samples < 2) continue;
    job.ahead = job.first;
    job.ReadAhead();
    if (job.Advance(store.rows.end())) waiting.push_back(&job);
  }
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const RowsJob* a, const RowsJob* b) { return a->firstRow < b->firstRow; });
  std::vector<RowsJob*> active;
  std::vector<std::size_t> heldIn(jobs.size(), 0);  // the ordinal + 1 of the last row holding it
  std::size_t next = 0;
  bool forgot = false;
  ordinal = 0;
  for (auto it = store.rows.begin(); it != store.rows.end() && (!active.empty() || next < waiting.size());
       ++it, ++ordinal) {
    if (!active.empty()) {
      DataRow& row = it->second;
      const double t = it->first;
      for (const RowEntry *e = row.entries(), *last = e + row.size(); e != last; ++e) {
        const int s = slot(*e);
        if (s >= 0) heldIn[static_cast<std::size_t>(s)] = ordinal + 1;
      }
      for (std::size_t a = 0; a < active.size();) {
        RowsJob& job = *active[a];
        if (heldIn[static_cast<std::size_t>(&job - jobs.data())] == ordinal + 1) {
          ++a;
          continue;
        }
        bool ended = false;
        while (!ended && !(job.x0 <= t && t <= job.x1)) ended = !job.Advance(store.rows.end());
        if (ended) {
          active.erase(active.begin() + static_cast<std::ptrdiff_t>(a));
          continue;
        }
        if (!forgot) {
          store.ForgetPlacement();
          forgot = true;
        }
        const double width = job.x1 - job.x0;
        const double offset = width > 0.0 ? t - job.x0 : 0.0;
        const double span = width > 0.0 ? width : 1.0;
        if (job.kind == RowsKind::kText) {
          // Two different texts around a row give it no value; so does a text equal to kNoDataText.
          if (!job.judgedAny || job.text0 != job.judged0 || job.text1 != job.judged1) {
            job.judgedAny = true;
            job.judged0 = job.text0;
            job.judged1 = job.text1;
            job.stored = job.text0 == job.text1 && TextOf(job.text0) != kNoDataText;
          }
          if (job.stored) {
            RowEntry entry;
            entry.key = job.id | kInterpolatedBit;
            entry.type = kTextValue;
            entry.text = job.text0;
            row.AddEntry(entry);
          }
        } else {
          const double result = job.kind == RowsKind::kAngle ? InterpolateAngle(job.y0, job.y1, offset / span)
                                                             : InterpolateLinear(job.y0, job.y1, offset, span);
          DataValue value;
          value.type = job.sampleType;
          value.interpolated = 1;
          value.number = NormalizeAngle(job.sampleType, result);
          row.Add(job.id, value);
        }
        ++job.produced;
        ++a;
      }
    }
    while (next < waiting.size() && waiting[next]->firstRow == ordinal) active.push_back(waiting[next++]);
  }
}

// One variable by the walk above; the result of the store operation.
int InterpolateOneOnRows(CDataMapStorage& store, const std::string& name, RowsKind kind) {
  auto count = store.valueCounts.find(name);
  if (count == store.valueCounts.end() || count->second < 2) return -1;
  std::vector<RowsJob> jobs(1);
  jobs[0].id = InternName(name);
  jobs[0].kind = kind;
  InterpolateOnRows(store, jobs);
  return jobs[0].produced > 0 ? jobs[0].produced : -1;
}

}  // namespace

int CDataMapStorage::InterpolateNumbers(const std::string& name, Interpolator<double> interpolator) {
  if (interpolator == LinearInterpolator || interpolator == AngleInterpolator)
    return InterpolateOneOnRows(*this, name, interpolator == AngleInterpolator ? RowsKind::kAngle : RowsKind::kLinear);
  return InterpolateVariable<double>(
      *this, name, interpolator, [](int type) { return IsNumericType(type); },
      [](RowEntry& e) {
        e.number = NormalizeAngle(e.type, e.number);
        return e.number;
      },
      [](double result, int type, DataValue* v) {
        v->type = type;
        v->interpolated = 1;
        v->number = NormalizeAngle(type, result);
        return true;
      });
}

int CDataMapStorage::InterpolateIntegers(const std::string& name, Interpolator<int> interpolator) {
  return InterpolateVariable<int>(
      *this, name, interpolator, [](int type) { return type == kIntegerValue; },
      [](RowEntry& e) { return static_cast<int>(e.integer); },
      [](int result, int, DataValue* v) {
        v->type = kIntegerValue;
        v->interpolated = 1;
        v->integer = result;
        return true;
      });
}

int CDataMapStorage::InterpolateTexts(const std::string& name, Interpolator<std::string> interpolator) {
  if (interpolator == TextInterpolator) return InterpolateOneOnRows(*this, name, RowsKind::kText);
  return InterpolateVariable<std::string>(
      *this, name, interpolator, [](int type) { return type == kTextValue; },
      [](RowEntry& e) { return EntryText(e); },
      [](const std::string& result, int, DataValue* v) {
        if (result == kNoDataText) return false;
        v->type = kTextValue;
        v->interpolated = 1;
        v->text = result;
        return true;
      });
}

int CDataMapStorage::InterpolateAll() {
  // Every variable by the interpolator of its type, in name order. The variables are
  // independent (a variable's samples and targets do not depend on another's values), so the
  // built-in walk serves all numbers, angles and texts together; integers take the general path.
  // Copied first: the operations add values, never names, but the loop should not depend on it.
  const std::map<std::string, int> types = valueTypes;
  std::vector<RowsJob> together;
  for (const auto& entry : types) {
    const int type = entry.second;
    if (type != kNumberValue && type != kAngle180Value && type != kAngle360Value && type != kTextValue) continue;
    auto count = valueCounts.find(entry.first);
    if (count == valueCounts.end() || count->second < 2) continue;
    RowsJob job;
    job.id = InternName(entry.first);
    job.kind = type == kTextValue ? RowsKind::kText : type == kNumberValue ? RowsKind::kLinear : RowsKind::kAngle;
    together.push_back(job);
  }
  InterpolateOnRows(*this, together);
  for (const auto& entry : types)
    if (entry.second == kIntegerValue) InterpolateIntegers(entry.first, IntegerInterpolator);
  return 1;
}

void CDataMapStorage::SetInterpolatedFlag(const std::string& name, int flag) {
  NameId id;
  if (!FindNameId(name, &id)) return;
  for (auto& row : rows) {
    RowEntry* found = row.second.FindEntry(id);
    if (found != nullptr) SetEntryInterpolated(*found, flag);
  }
}

void CDataMapStorage::EraseRowsAt(const std::vector<double>& times) {
  ForgetPlacement();
  for (double t : times) rows.erase(t);
}

// Phase 1 of both trims: rows at a time where some row lacks the line variable go. Returns the
// number of marks, or -1 when the line variable is unknown or its first value is not a text.
static int TrimRowsWithoutLine(CDataMapStorage& store, const std::string& lineName, std::vector<double>* marks) {
  if (store.valueCounts.count(lineName) == 0) return -1;
  const NameId id = InternName(lineName);
  bool typeChecked = false;
  for (const auto& row : store.rows) {
    const RowEntry* found = row.second.FindEntry(id);
    if (found == nullptr) {
      marks->push_back(row.first);
    } else if (!typeChecked) {
      if (found->type != kTextValue) return -1;
      typeChecked = true;
    }
  }
  return static_cast<int>(marks->size());
}

int CDataMapStorage::SimpleLineTrim(const std::string& lineName) {
  std::vector<double> marks;
  if (TrimRowsWithoutLine(*this, lineName, &marks) < 0) return -1;
  EraseRowsAt(marks);
  return rows.empty() ? -1 : 0;
}

int CDataMapStorage::TrimLineEnds(const std::string& lineName, bool forward) {
  const NameId lineId = InternName(lineName);
  std::vector<NameId> others;
  for (const auto& entry : valueCounts)
    if (entry.first != lineName) others.push_back(InternName(entry.first));
  std::vector<double> marks;
  std::vector<char> seen(others.size(), 0);
  std::size_t seenCount = 0;
  const std::string* current = nullptr;
  auto visit = [&](const std::pair<const double, DataRow>& row) {
    const RowEntry* line = row.second.FindEntry(lineId);
    const std::string& text = line == nullptr ? TextOf(nullptr) : EntryText(*line);
    if (current == nullptr || text != *current) {
      std::fill(seen.begin(), seen.end(), 0);
      seenCount = 0;
      current = &text;
    }
    for (std::size_t k = 0; k < others.size(); ++k) {
      if (seen[k]) continue;
      const RowEntry* value = row.second.FindEntry(others[k]);
      if (value != nullptr && EntryInterpolated(*value) == 0) {
        seen[k] = 1;
        ++seenCount;
      }
    }
    if (seenCount < others.size()) marks.push_back(row.first);
  };
  if (forward) {
    for (auto it = rows.begin(); it != rows.end(); ++it) visit(*it);
  } else {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) visit(*it);
  }
  EraseRowsAt(marks);
  return static_cast<int>(marks.size());
}

int CDataMapStorage::LineTrim(const std::string& lineName) {
  std::vector<double> marks;
  int total = TrimRowsWithoutLine(*this, lineName, &marks);
  if (total < 0) return -1;
  EraseRowsAt(marks);
  if (rows.empty()) return -1;
  total += TrimLineEnds(lineName, true);
  if (rows.empty()) return -1;
  total += TrimLineEnds(lineName, false);
  if (rows.empty()) return -1;
  return total;
}

void CDataMapStorage::ReplaceRows(RowMap& other) {
  ForgetPlacement();
  rows.clear();
  for (auto& row : other) rows.insert(rows.end(), {row.first, std::move(row.second)});
  other.clear();
}

int CDataMapStorage::SaveMaps() {
  savedRows = rows;
  savedValueCounts = valueCounts;
  savedValueTypes = valueTypes;
  savedOutputFormats = outputFormats;
  return 0;
}

int CDataMapStorage::RestoreMaps() {
  ForgetPlacement();
  rows = savedRows;
  valueCounts = savedValueCounts;
  valueTypes = savedValueTypes;
  outputFormats = savedOutputFormats;
  return 0;
}

void CDataMapStorage::InsertRows(const RowMap& other) {
  for (const auto& row : other) {
    rows.emplace_hint(rows.upper_bound(row.first), row.first, row.second);
    for (const auto& value : row.second) {
      ++valueCounts[value.first];
      valueTypes.emplace(value.first, value.second.type);
    }
  }
}

void CDataMapStorage::RemoveVariables(std::vector<std::string> names) {
  for (const std::string& name : names) {
    valueCounts.erase(name);
    valueTypes.erase(name);
    outputFormats.erase(name);
  }
}

void AddRowsFrom(CStorageBase* store, const RowMap& rows) {
  for (const auto& row : rows)
    for (const auto& value : row.second) store->Add(value.first, row.first, value.second);
}
