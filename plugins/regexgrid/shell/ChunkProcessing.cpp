#include "ChunkProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "ChunkTimeIndex.h"
#include "Formulas.h"
#include "NumberText.h"
#include "OutputTable.h"
#include "ProcessingDriver.h"
#include "SequenceIndex.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Rows before a seam that the next chunk gets to see the line it continues.
constexpr std::size_t kContextRowLimit = 1000;
// Rows held back for a variable whose next value has not been read yet; beyond this many the
// chunk is written without it.
constexpr std::size_t kHeldRowLimit = 20000;

void Report(ProgressFunction progress, void* data, int percent, const char* text) {
  if (progress) progress(data, percent, text);
}

void Say(const char* text) {
  PrintText(stderr, "%s\n", text);
  std::fflush(stderr);
}

// The read rows a chunk passes to the next one from before its seam: the last row holding each
// variable (so that interpolation across the seam takes the read values the whole conversion
// would take), and the rows from the earliest of these (and the line value before it) to the
// seam, so that the line trim sees the line it continues. Without a line trim, or when that span
// is too long, only the last kContextRowLimit rows of it and the rows holding the last values.
void AddSeamContext(const RowMap& raw, double upTo, const std::string& lineVariable, bool lineTrim, RowMap& carry) {
  std::vector<RowMap::const_iterator> before;
  for (auto it = raw.begin(); it != raw.end() && it->first <= upTo; ++it) before.push_back(it);
  const std::size_t n = before.size();
  if (n == 0) return;
  std::map<std::string, std::size_t> lastAt;
  std::vector<std::size_t> lineAt(n, n);  // the last row at or before i holding the line value
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& value : before[i]->second) lastAt[value.first] = i;
    if (!lineVariable.empty() && before[i]->second.count(lineVariable) != 0) lineAt[i] = i;
    else if (i > 0) lineAt[i] = lineAt[i - 1];
  }
  std::size_t first = n;
  for (const auto& entry : lastAt) first = std::min(first, entry.second);
  if (first < n && lineAt[first] < n) first = lineAt[first];

  std::vector<char> keep(n, 0);
  if (!lineTrim) {
    for (const auto& entry : lastAt) keep[entry.second] = 1;
  } else if (n - first <= kContextRowLimit) {
    std::fill(keep.begin() + static_cast<std::ptrdiff_t>(first), keep.end(), 1);
  } else {
    std::fill(keep.end() - static_cast<std::ptrdiff_t>(kContextRowLimit), keep.end(), 1);
    for (const auto& entry : lastAt) {
      keep[entry.second] = 1;
      if (lineAt[entry.second] < n) keep[lineAt[entry.second]] = 1;
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) carry.emplace_hint(carry.end(), before[i]->first, before[i]->second);
}

}  // namespace

void MergeChunkMessages(MessageCountMap& run, const MessageCountMap& chunk,
                        const std::vector<std::string>& formulaNames) {
  std::set<std::string> perRow;
  for (const std::string& name : formulaNames) {
    perRow.insert(FormulaFailureMessage(name));
    perRow.insert(FormulaNotNumberMessage(name));
  }
  for (const auto& entry : chunk) {
    auto found = run.find(entry.first);
    if (found == run.end()) run.emplace(entry.first, entry.second);
    else if (perRow.count(entry.first) != 0) found->second += entry.second;
    else found->second = std::max(found->second, entry.second);
  }
}

double LineTrimSettledTime(const CDataMapStorage& store) {
  const std::string& line = store.lineVariable;
  // Where the trim gives up on the line variable, it removes nothing.
  if (line.empty() || store.valueCounts.count(line) == 0) return kInfinity;
  for (const auto& row : store.rows) {
    auto value = row.second.find(line);
    if (value == row.second.end()) continue;
    if (value->second.type != kTextValue) return kInfinity;
    break;
  }
  const std::size_t others = store.valueCounts.size() - 1;
  std::set<std::string> seen;
  std::string current;
  bool first = true;
  double later = std::nan("");
  // Rows of the same time after the settled one may still belong to the open line.
  auto settledAt = [&](double t) { return later == t ? std::nextafter(t, -kInfinity) : t; };
  for (auto it = store.rows.rbegin(); it != store.rows.rend(); ++it) {
    auto value = it->second.find(line);
    if (value == it->second.end()) continue;
    if (first) {
      current = value->second.text;
      first = false;
    } else if (value->second.text != current) {
      // The last line began after this row: the lines before it end within the store.
      return settledAt(it->first);
    }
    for (const auto& entry : store.valueCounts) {
      if (entry.first == line) continue;
      auto v = it->second.find(entry.first);
      if (v != it->second.end() && v->second.interpolated == 0) seen.insert(entry.first);
    }
    if (seen.size() >= others) return settledAt(it->first);
    later = it->first;
  }
  return -kInfinity;
}

void RunChunkMode(CDataMapStorage& store, const InterpreterSettings& settings, ChunkFileList& files,
                  const VariableFunctionMap& functions, MessageCountMap& messages, MessageCountMap& parseErrors,
                  int& recordsSaved, ProgressFunction progress, void* progressData) {
  FILE* out = store.outputFile;
  store.chunkMode = 1;
  const double ordinaryEnd = store.rows.empty() ? 0.0 : store.rows.rbegin()->first;

  Report(progress, progressData, 0, "Start building sequence...");
  Say("Start building sequence...");
  SequenceIndex index;
  std::vector<std::unique_ptr<ChunkCursor>> cursors;
  RowMap window;
  BuildSequence(index, &store, &window, cursors, files);
  Say("Sequence complete!");
  Report(progress, progressData, 0, "Sequence complete!");
  // A file the index could not read gets no entry and no chunk read: its error is reported here.
  for (auto& cursor : cursors) {
    FILE* f = std::fopen(cursor->file->fileName.c_str(), "r");
    if (f) {
      std::fclose(f);
      continue;
    }
    const std::string error = "Cannot open file " + cursor->file->fileName;
    PrintText(stderr, "Error %s\n", error.c_str());
    ++parseErrors["Error " + error];
    cursor->file->completed = 1;
  }
  // Chunk processing ends where the data of the ordinary files end.
  if (ordinaryEnd > 0) index.DropAfter(ordinaryEnd);

  // The table's columns are those of the whole conversion from its first chunk on.
  std::map<std::string, std::vector<std::size_t>> emitters;
  for (std::size_t i = 0; i < cursors.size(); ++i) {
    for (const auto& entry : cursors[i]->file->indexedNames) {
      store.valueCounts.emplace(entry.first, 0);
      store.valueTypes.emplace(entry.first, entry.second);
      emitters[entry.first].push_back(i);
    }
  }
  // The ordinary files' rows enter the chunks as their time comes, each once; the saved state
  // keeps only their columns.
  std::map<std::string, double> ordinaryLast;
  for (const auto& row : store.rows)
    for (const auto& value : row.second) ordinaryLast[value.first] = row.first;
  const RowMap ordinary = store.rows;
  store.rows.clear();
  store.SaveMaps();
  auto ordinaryNext = ordinary.begin();

  const bool indexed = !index.Empty();
  const double start = indexed ? index.Front().time : 0.0;
  const double span = indexed ? index.Back().time - start : 0.0;
  Report(progress, progressData, 0, "Processing data...");

  int chunkNumber = 0;
  int chunkState = 0;
  bool headerWritten = false;
  std::set<std::string> headerFormulas;
  double writtenUpTo = -kInfinity;
  MessageCountMap chunkMessages;
  std::vector<std::set<std::string>> reported(cursors.size());
  auto allCompleted = [&] {
    for (const auto& c : cursors)
      if (!c->file->completed) return false;
    return true;
  };

  while (!allCompleted() && !index.Empty()) {
    const double chunkStart = index.Front().time;
    while (!index.Empty() && index.Front().time <= chunkStart + settings.chunkDuration) {
      const SequenceIndex::Entry entry = index.Front();
      ChunkCursor& cursor = *cursors[entry.cursor];
      CParsedFile& file = *cursor.file;
      cursor.endTime = entry.time;
      // A file read past this time already (an entry that another file's entry of the same time
      // doubled) needs no further line: reading on would run ahead of the index.
      if (!file.completed && !(cursor.lastFedTime > entry.time)) {
        std::string error;
        file.ParseDataFile(error, FeedChunkRecord, &cursor, file.fileName, functions);
        // Reported once per file, also where nothing else shows that the file gave nothing.
        if (!error.empty() && reported[entry.cursor].insert(error).second) {
          PrintText(stderr, "Error %s\n", error.c_str());
          ++parseErrors["Error " + error];
        }
        for (const auto& failure : file.functionFailures) parseErrors[failure.first] += failure.second;
        file.functionFailures.clear();
        if (!file.dataFile) {
          PrintText(stderr, "File complete! %s\n", file.fileName.c_str());
          std::fflush(stderr);
          file.completed = 1;
        }
      }
      index.PopFront();
    }
    const bool last = index.Empty() || allCompleted();

    // Time-aligned records whose spread time is known now.
    for (auto& cursor : cursors) {
      if (!cursor->sequence) continue;
      CDataSequence ready;
      ready.Clear();
      cursor->spreader.Spread(*cursor->sequence, cursor->file->completed != 0, &ready);
      ReplaySequence(&store, nullptr, ready, 0);
      cursor->sequence->Clear();
    }

    // Every record before the next index time has been read (the files run forward in time).
    const double horizon = last ? kInfinity : index.Front().time;
    for (; ordinaryNext != ordinary.end() && ordinaryNext->first < horizon; ++ordinaryNext)
      for (const auto& value : ordinaryNext->second) store.Add(value.first, ordinaryNext->first, value.second);

    settings.mapFilters.ApplyMapFilters(store);
    const RowMap raw = store.rows;
    InterpolateStore(store, settings);

    // The rows this chunk can write as the whole conversion would: before the horizon, and not
    // after the last read value of a variable whose next value is still to come.
    double settled = kInfinity;
    if (!last && settings.interpolate) {
      std::map<std::string, double> lastSample;
      for (const auto& row : raw)
        for (const auto& value : row.second) lastSample[value.first] = row.first;
      for (const auto& entry : store.valueTypes) {
        bool more = false;
        auto ordinaryValue = ordinaryLast.find(entry.first);
        if (ordinaryValue != ordinaryLast.end() && ordinaryNext != ordinary.end() &&
            ordinaryValue->second >= ordinaryNext->first)
          more = true;
        auto emitter = emitters.find(entry.first);
        if (emitter != emitters.end())
          for (std::size_t i : emitter->second)
            if (!cursors[i]->file->completed) more = true;
        auto sample = lastSample.find(entry.first);
        if (more && sample != lastSample.end()) settled = std::min(settled, sample->second);
      }
      if (!store.lineVariable.empty() && !settings.simpleLineTrim)
        settled = std::min(settled, LineTrimSettledTime(store));
    }
    // Time-aligned records waiting for the end of their run come after the last spread one.
    for (const auto& cursor : cursors)
      if (cursor->sequence) settled = std::min(settled, cursor->spreader.SettledTime());
    double upTo = kInfinity;
    if (!last) {
      std::vector<double> times;
      for (auto it = raw.upper_bound(writtenUpTo); it != raw.end() && it->first < horizon; ++it)
        times.push_back(it->first);
      std::size_t writable = static_cast<std::size_t>(
          std::upper_bound(times.begin(), times.end(), settled) - times.begin());
      if (times.size() - writable > kHeldRowLimit) writable = times.size() - kHeldRowLimit;
      upTo = writable > 0 ? times[writable - 1] : writtenUpTo;
    }

    TrimStoreLines(store, settings);
    store.rows.erase(store.rows.begin(), store.rows.upper_bound(writtenUpTo));
    store.rows.erase(store.rows.upper_bound(upTo), store.rows.end());
    if (!store.evaluateOnDump) ComputeFormulas(store, chunkMessages);
    // The header comes with the first chunk that has rows (or the last), so that a formula that
    // gives values has its column; later chunks keep exactly the header's formula columns.
    if (!headerWritten && (!store.rows.empty() || last)) {
      recordsSaved += WriteOutputTable(chunkMessages, &chunkState, store, out, 0);
      headerWritten = true;
      for (const std::string& name : store.formulaNames)
        if (store.valueCounts.count(name) != 0) headerFormulas.insert(name);
    } else if (headerWritten) {
      if (!store.evaluateOnDump) {
        for (const std::string& name : store.formulaNames) {
          if (headerFormulas.count(name) != 0) {
            store.valueCounts.emplace(name, 0);
            store.valueTypes.emplace(name, kNumberValue);
          } else {
            store.RemoveVariables({name});
          }
        }
      }
      recordsSaved += WriteOutputTable(chunkMessages, &chunkState, store, out, chunkNumber);
    }
    MergeChunkMessages(messages, chunkMessages, store.formulaNames);
    chunkMessages.clear();

    const double percent =
        index.Empty() ? 100.0 : (span > 0 ? (index.Front().time - start) * 100.0 / span : 0.0);
    ++chunkNumber;
    Report(progress, progressData, static_cast<int>(percent), "Processing data chunks ...");
    PrintText(stderr, "chunk %d %.1lf%%\n", chunkNumber, percent);
    std::fflush(stderr);
    if (last) break;

    // The next chunk starts from the ordinary columns, the read rows it needs from before the
    // seam and the rows not written yet.
    RowMap carry;
    const bool lineTrim = settings.interpolate && !store.lineVariable.empty() && !settings.simpleLineTrim;
    AddSeamContext(raw, upTo, store.lineVariable, lineTrim, carry);
    for (auto it = raw.upper_bound(upTo); it != raw.end(); ++it) carry.emplace_hint(carry.end(), it->first, it->second);
    writtenUpTo = upTo;
    store.RestoreMaps();
    store.retainedRows = carry;
    store.ReinsertRetainedRows();
    AddRowsFrom(&store, window);
    store.RemoveVariables(store.formulaNames);
    window.clear();
  }

  if (!headerWritten) {
    // Every chunk lay after the ordinary data: the table still gets its header.
    store.rows.clear();
    WriteOutputTable(chunkMessages, &chunkState, store, out, 0);
    MergeChunkMessages(messages, chunkMessages, store.formulaNames);
  }
  cursors.clear();
  files.clear();
}
