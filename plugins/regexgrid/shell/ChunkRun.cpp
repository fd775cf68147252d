#include "ChunkRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "ChunkProcessing.h"
#include "ChunkTimeIndex.h"
#include "Formulas.h"
#include "NumberText.h"
#include "ProcessingDriver.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Rows of a long survey line before a seam that the next chunk gets to see the line it continues.
constexpr std::size_t kContextRowLimit = 1000;

void Report(ProgressFunction progress, void* data, int percent, const char* text) {
  if (progress) progress(data, percent, text);
}

void Say(const char* text) {
  PrintText(stderr, "%s\n", text);
  std::fflush(stderr);
}

double After(double t) { return std::nextafter(t, kInfinity); }

// The learning read of a chunk file: the record times in reading order (for a file whose times
// go back) and the largest moves of the ReplaceTimes calls.
class SeamLearning : public CStorageBase {
 public:
  struct Move {
    std::string name;
    double* back;
    double* forward;
  };
  int Add(const std::string& name, double time, const DataValue& value) override {
    if (name == "linename") return 0;
    ++records;
    if (times) times->push_back(time);
    for (const Move& m : moves) {
      double to = 0.0;
      if (m.name != name || !ValueTime(value, to)) continue;
      *m.back = std::max(*m.back, time - to);
      *m.forward = std::max(*m.forward, to - time);
    }
    return 0;
  }
  std::vector<double>* times = nullptr;
  std::vector<Move> moves;
  std::size_t records = 0;
};

// The runs of records after which a later record lies below the last one read (see LowerRun).
std::vector<ChunkCursor::LowerRun> LowerRuns(const std::vector<double>& times) {
  const std::size_t n = times.size();
  std::vector<double> least(n + 1, kInfinity);  // least[c]: the least time of records c ...
  for (std::size_t c = n; c-- > 0;) least[c] = std::min(least[c + 1], times[c]);
  std::vector<ChunkCursor::LowerRun> runs;
  for (std::size_t c = 0; c < n; ++c) {
    // Before the first record nothing tells where the file begins.
    if (c > 0 && !(least[c] < times[c - 1])) continue;
    if (!runs.empty() && runs.back().to == c && runs.back().min == least[c]) {
      runs.back().to = c + 1;
    } else {
      runs.push_back({c, c + 1, least[c]});
    }
  }
  return runs;
}

}  // namespace

ChunkRun::ChunkRun(CDataMapStorage& store, const InterpreterSettings& settings, ChunkFileList& files,
                   const VariableFunctionMap& functions, MessageCountMap& messages, MessageCountMap& parseErrors,
                   ProgressFunction progress, void* progressData)
    : store_(store),
      out_(store.outputFile),
      settings_(settings),
      files_(files),
      functions_(functions),
      messages_(messages),
      parseErrors_(parseErrors),
      progress_(progress),
      progressData_(progressData),
      writtenUpTo_(-kInfinity) {
  store_.outputFile = nullptr;
}

bool ChunkRun::AllCompleted() const {
  for (const auto& c : cursors_)
    if (!c->file->completed) return false;
  return true;
}

void ChunkRun::BuildIndex() {
  Report(progress_, progressData_, 0, "Start building sequence...");
  Say("Start building sequence...");
  BuildSequence(index_, &store_, cursors_, files_);
  Say("Sequence complete!");
  Report(progress_, progressData_, 0, "Sequence complete!");
  reported_.resize(cursors_.size());
  for (auto& cursor : cursors_) {
    // A file the index could not read gets no entry and no chunk read: its error is reported here.
    FILE* f = std::fopen(cursor->file->fileName.c_str(), "r");
    std::string error;
    if (!f) {
      error = "Cannot open file " + cursor->file->fileName;
    } else {
      std::fclose(f);
      error = cursor->indexError;
    }
    if (error.empty()) continue;
    PrintText(stderr, "Error %s\n", error.c_str());
    ++parseErrors_["Error " + error];
    reported_[&cursor - &cursors_[0]].insert(error);
    cursor->file->completed = 1;
  }
}

void ChunkRun::LearnReaches() {
  const auto& calls = settings_.mapFilters.calls;
  std::vector<SeamLearning::Move> moves;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k][0] != "ReplaceTimes" || calls[k].size() < 2) continue;
    Reach& reach = reaches_[k];
    moves.push_back({calls[k][1], &reach.back, &reach.forward});
    // The ordinary files' rows are known already.
    for (const auto& row : ordinary_) {
      auto value = row.second.find(calls[k][1]);
      double to = 0.0;
      if (value == row.second.end() || !ValueTime(value->second, to)) continue;
      reach.back = std::max(reach.back, row.first - to);
      reach.forward = std::max(reach.forward, to - row.first);
    }
  }
  for (auto& cursor : cursors_) {
    if (cursor->file->completed || (moves.empty() && !cursor->goesBack)) continue;
    CParsedFile& copy = *cursor->file;
    SeamLearning learning;
    learning.moves = moves;
    std::vector<double> times;
    if (cursor->goesBack) learning.times = &times;
    const int chunkProcessing = copy.chunkProcessing;
    copy.chunkProcessing = 0;
    std::string error;
    copy.ParseDataFile(error, StoreRecord, &learning, copy.fileName, functions_);
    copy.chunkProcessing = chunkProcessing;
    copy.functionFailures.clear();
    cursor->recordCount = learning.records;
    if (cursor->goesBack) cursor->lowerRuns = LowerRuns(times);
  }
  // A time snapped by "roundoff", or spread over its stamp, may move a little further.
  const double margin = 1.0 + (store_.roundOff > 0 ? 1.0 / store_.roundOff : 0.0);
  for (auto& entry : reaches_) {
    if (entry.second.back > 0) entry.second.back += margin;
    if (entry.second.forward > 0) entry.second.forward += margin;
  }
}

bool ChunkRun::ReadChunk() {
  // The chunk's entries tell how far each file is read: just past its latest entry of the chunk.
  const double chunkStart = index_.Front().time;
  std::vector<double> readTo(cursors_.size(), -kInfinity);
  while (!index_.Empty() && index_.Front().time <= chunkStart + settings_.chunkDuration) {
    readTo[index_.Front().cursor] = std::max(readTo[index_.Front().cursor], index_.Front().time);
    index_.PopFront();
  }
  // One read per file and chunk, in the order of the descriptions, as the whole reading adds them
  // (the parser's set-up is paid once per piece, not once per line).
  for (std::size_t k = 0; k < cursors_.size(); ++k) {
    if (readTo[k] == -kInfinity) continue;
    ChunkCursor& cursor = *cursors_[k];
    CParsedFile& file = *cursor.file;
    cursor.endTime = readTo[k];
    // A file read past this time already (an entry that another file's entry of the same time
    // doubled, or a time the file comes back to later) needs no further line: reading on would
    // run ahead of the index. A piece limited to a number of lines is read on.
    while (!file.completed && !(cursor.lastFedTime > cursor.endTime)) {
      const long at = file.dataFile ? std::ftell(file.dataFile) : -1;
      std::string error;
      file.ParseDataFile(error, FeedChunkRecord, &cursor, file.fileName, functions_);
      // Reported once per file, also where nothing else shows that the file gave nothing.
      if (!error.empty() && reported_[k].insert(error).second) {
        PrintText(stderr, "Error %s\n", error.c_str());
        ++parseErrors_["Error " + error];
      }
      for (const auto& failure : file.functionFailures) parseErrors_[failure.first] += failure.second;
      file.functionFailures.clear();
      if (!file.dataFile) {
        PrintText(stderr, "File complete! %s\n", file.fileName.c_str());
        std::fflush(stderr);
        file.completed = 1;
      }
      // A reading limit that ends the piece at once: nothing more comes of it.
      if (file.dataFile && std::ftell(file.dataFile) == at) break;
    }
  }
  return index_.Empty() || AllCompleted();
}

double ChunkRun::ReadHorizon(bool last) const {
  if (last) return kInfinity;
  // Every record before the next index time has been read (the files run forward in time), but
  // for those that a file whose times go back gives later.
  double horizon = index_.Front().time;
  for (const auto& cursor : cursors_)
    if (!cursor->file->completed) horizon = std::min(horizon, cursor->UnreadBound());
  return horizon;
}

void ChunkRun::FeedOrdinaryRows(double horizon) {
  for (; ordinaryNext_ != ordinary_.end() && ordinaryNext_->first < horizon; ++ordinaryNext_)
    for (const auto& value : ordinaryNext_->second) store_.Add(value.first, ordinaryNext_->first, value.second);
}

void ChunkRun::AddOrdinaryLookahead(double horizon) {
  if (!settings_.interpolate) return;
  for (auto& entry : ordinaryValues_) {
    std::size_t& next = ordinaryLookahead_[entry.first];
    const auto& rows = entry.second;
    while (next < rows.size() && rows[next]->first < horizon) ++next;
    if (next < rows.size()) store_.Add(entry.first, rows[next]->first, rows[next]->second.at(entry.first));
  }
}

double ChunkRun::ApplyFilters(double horizon, bool last, std::vector<FilterStep>& steps) {
  const auto& calls = settings_.mapFilters.calls;
  // The filters' own summary lines are counted over the whole run, below.
  const std::string message = store_.message;
  double settled = horizon;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    auto filter = settings_.mapFilters.filters.find(calls[k][0]);
    if (filter == settings_.mapFilters.filters.end()) continue;
    FilterStep step{k, {}};
    const std::vector<std::string> args(calls[k].begin() + 1, calls[k].end());
    if (calls[k][0] == "AlignPPS") {
      // The rows after the last event read lie on a line that the next event may still change.
      step.events = FindPulseEvents(store_.rows, args, last ? kInfinity : settled);
      if (!last && args.size() >= 3)
        settled = step.events.used.size() >= 2 ? After(step.events.used.back().timeValue) : -kInfinity;
    } else if (calls[k][0] == "ReplaceTimes") {
      // A row still to be read may move values back by as much as the reading's largest move.
      auto reach = reaches_.find(k);
      if (reach != reaches_.end()) settled -= reach->second.back;
    }
    filter->second(store_, args);
    steps.push_back(std::move(step));
  }
  store_.message = message;
  return settled;
}

double ChunkRun::CarryFrom(double upTo, const std::vector<FilterStep>& steps) const {
  const auto& calls = settings_.mapFilters.calls;
  double from = After(upTo);
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const std::vector<std::string>& call = calls[step->call];
    if (call[0] == "AlignPPS" && call.size() >= 4) {
      // The next chunk starts its lines at an event before the first row not written, so that
      // it finds the events the whole reading finds from there on.
      const auto& used = step->events.used;
      std::size_t j = used.size();
      while (j > 0 && !(used[j - 1].timeValue < from)) --j;
      if (j == 0) {
        from = -kInfinity;
      } else {
        from = used[j >= 2 ? j - 2 : 0].firstTime;
      }
    } else if (call[0] == "ReplaceTimes") {
      auto reach = reaches_.find(step->call);
      if (reach != reaches_.end()) from -= reach->second.forward;
    }
  }
  return from;
}

double ChunkRun::SettledTime(const RowMap& filtered, double filtersSettled) const {
  double settled = kInfinity;
  if (settings_.interpolate) {
    // Not after the last read value of a variable whose next value is still to come. A value
    // still to come may land anywhere from where the filters' results are open.
    std::map<std::string, double> lastSample;
    // (Only a filter that moves values back leaves such room; elsewhere a value read beyond the
    // horizon, such as a line name given at once for the file's end, is the next one.)
    bool movesBack = false;
    for (const auto& reach : reaches_) movesBack = movesBack || reach.second.back > 0;
    const double sampleBound = movesBack ? filtersSettled : kInfinity;
    for (auto row = filtered.begin(); row != filtered.end() && row->first < sampleBound; ++row)
      for (const auto& value : row->second) lastSample[value.first] = row->first;
    for (const auto& entry : emitters_) {
      bool more = false;
      for (std::size_t i : entry.second)
        if (!cursors_[i]->file->completed) more = true;
      auto sample = lastSample.find(entry.first);
      if (more && sample != lastSample.end()) settled = std::min(settled, sample->second);
    }
    if (!store_.lineVariable.empty() && !settings_.simpleLineTrim)
      settled = std::min(settled, LineTrimSettledTime(store_));
  }
  // Time-aligned records waiting for the end of their run come after the last spread one.
  for (const auto& cursor : cursors_)
    if (cursor->sequence) settled = std::min(settled, cursor->spreader.SettledTime());
  return settled;
}

namespace {

// True when the rows from first on hold no line value but texts equal to one another.
bool OneLineText(const std::vector<RowMap::const_iterator>& rows, std::size_t first, const std::string& lineVariable) {
  const NameId id = InternName(lineVariable);
  const std::string* text = nullptr;  // held by its row
  for (std::size_t i = first; i < rows.size(); ++i) {
    const RowEntry* value = rows[i]->second.FindEntry(id);
    if (value == nullptr) continue;
    if (value->type != kTextValue) return false;
    const std::string& line = EntryText(*value);
    if (text == nullptr) text = &line;
    else if (line != *text) return false;
  }
  return true;
}

}  // namespace

RowMap ChunkRun::SeamContext(const RowMap& filtered, double upTo, bool* lineCut) const {
  // The last row holding each variable (so that interpolation across the seam takes the values
  // the whole reading takes); with a line trim, every row from the earliest of these (and the
  // line value before it) to the seam, so that the trim sees the line it continues.
  const std::string& lineVariable = store_.lineVariable;
  const bool lineTrim = settings_.interpolate && !lineVariable.empty() && !settings_.simpleLineTrim;
  std::vector<RowMap::const_iterator> before;
  for (auto it = filtered.begin(); it != filtered.end() && it->first <= upTo; ++it) before.push_back(it);
  const std::size_t n = before.size();
  RowMap context;
  *lineCut = false;
  if (n == 0) return context;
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
    // A long line: its last rows, and the last row of each variable with the line value before it.
    std::fill(keep.end() - static_cast<std::ptrdiff_t>(kContextRowLimit), keep.end(), 1);
    for (const auto& entry : lastAt) {
      keep[entry.second] = 1;
      if (lineAt[entry.second] < n) keep[lineAt[entry.second]] = 1;
    }
    // The rows left out can change the next chunk's trim only by a change of line among them.
    // Under one line text from the first row kept to the seam, every row kept lies in that line
    // as in the whole reading, and every variable is seen there at its last row (kept): rows
    // after the seam that continue the line are trimmed as the whole reading trims them, and
    // rows of another line start afresh either way.
    *lineCut = !OneLineText(before, first, lineVariable);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) context.emplace_hint(context.end(), before[i]->first, before[i]->second);
  return context;
}

void ChunkRun::WriteChunk(bool last, double upTo) {
  FILE* out = out_;
  TrimStoreLines(store_, settings_);
  store_.rows.erase(store_.rows.begin(), store_.rows.upper_bound(writtenUpTo_));
  store_.rows.erase(store_.rows.upper_bound(upTo), store_.rows.end());
  if (!store_.evaluateOnDump) ComputeFormulas(store_, chunkMessages_);
  // The header comes with the first chunk that has rows (or the last), so that a formula that
  // gives values has its column; later chunks keep exactly the header's formula columns.
  if (!headerWritten_ && (!store_.rows.empty() || last)) {
    recordsSaved_ += WriteOutputTable(chunkMessages_, &tableSeam_, store_, out, 0);
    headerWritten_ = true;
    for (const std::string& name : store_.formulaNames)
      if (store_.valueCounts.count(name) != 0) headerFormulas_.insert(name);
  } else if (headerWritten_) {
    if (!store_.evaluateOnDump) {
      for (const std::string& name : store_.formulaNames) {
        if (headerFormulas_.count(name) != 0) {
          store_.valueCounts.emplace(name, 0);
          store_.valueTypes.emplace(name, kNumberValue);
        } else {
          store_.RemoveVariables({name});
        }
      }
    }
    recordsSaved_ += WriteOutputTable(chunkMessages_, &tableSeam_, store_, out, chunkNumber_);
  }
  MergeChunkMessages(messages_, chunkMessages_, store_.formulaNames);
  chunkMessages_.clear();
}

int ChunkRun::Run() {
  // The index is large and freed as the chunks consume it: rows made from here on reuse its
  // memory from the general heap.
  struct GeneralHeapForRows {
    CDataMapStorage& store;
    explicit GeneralHeapForRows(CDataMapStorage& s) : store(s) { store.PreferGeneralHeapForRows(true); }
    ~GeneralHeapForRows() { store.PreferGeneralHeapForRows(false); }
  } generalHeap(store_);
  const double ordinaryEnd = store_.rows.empty() ? 0.0 : store_.rows.rbegin()->first;
  BuildIndex();
  // Chunk processing ends where the data of the ordinary files end.
  if (ordinaryEnd > 0) index_.DropAfter(ordinaryEnd);

  // The table's columns are those of the whole conversion from its first chunk on.
  for (std::size_t i = 0; i < cursors_.size(); ++i) {
    for (const auto& entry : cursors_[i]->file->indexedNames) {
      store_.valueCounts.emplace(entry.first, 0);
      store_.valueTypes.emplace(entry.first, entry.second);
      emitters_[entry.first].push_back(i);
    }
  }
  // The ordinary files' rows enter the chunks as their time comes, each once; the saved state
  // keeps only their columns.
  ordinary_ = store_.rows;
  store_.rows.clear();
  store_.SaveMaps();
  ordinaryNext_ = ordinary_.begin();
  for (auto it = ordinary_.cbegin(); it != ordinary_.cend(); ++it)
    for (const auto& value : it->second) {
      auto& rows = ordinaryValues_[value.first];
      if (rows.empty() || rows.back() != it) rows.push_back(it);
    }
  LearnReaches();

  const bool indexed = !index_.Empty();
  const double start = indexed ? index_.Front().time : 0.0;
  const double span = indexed ? index_.Back().time - start : 0.0;
  Report(progress_, progressData_, 0, "Processing data...");

  std::size_t heldOver = 0;
  std::size_t linesCut = 0;
  while (!AllCompleted() && !index_.Empty()) {
    const bool last = ReadChunk();

    // Time-aligned records whose spread time is known now.
    for (auto& cursor : cursors_) {
      if (!cursor->sequence) continue;
      CDataSequence ready;
      cursor->spreader.Spread(*cursor->sequence, cursor->file->completed != 0, &ready);
      ReplaySequence(&store_, nullptr, ready, 0);
      cursor->sequence->Clear();
    }
    const double horizon = ReadHorizon(last);
    FeedOrdinaryRows(horizon);
    const RowMap read = store_.rows;  // as read: what the next chunk may need again
    AddOrdinaryLookahead(horizon);

    std::vector<FilterStep> steps;
    const double filtersSettled = ApplyFilters(horizon, last, steps);
    // What the chunks before have written goes; the rows they leave for interpolation and the
    // line trim come back.
    store_.rows.erase(store_.rows.begin(), store_.rows.upper_bound(writtenUpTo_));
    store_.InsertRows(context_);
    const RowMap filtered = store_.rows;
    InterpolateStore(store_, settings_);

    double upTo = kInfinity;
    if (!last) {
      const double settled = std::min(SettledTime(filtered, filtersSettled), std::nextafter(filtersSettled, -kInfinity));
      std::vector<double> times;
      for (auto it = filtered.upper_bound(writtenUpTo_); it != filtered.end(); ++it) times.push_back(it->first);
      std::size_t writable =
          static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), settled) - times.begin());
      if (times.size() - writable > kHeldRowLimit) {
        writable = times.size() - kHeldRowLimit;
        ++heldOver;
      }
      upTo = writable > 0 ? times[writable - 1] : writtenUpTo_;
    }
    WriteChunk(last, upTo);

    const double percent =
        index_.Empty() ? 100.0 : (span > 0 ? (index_.Front().time - start) * 100.0 / span : 0.0);
    ++chunkNumber_;
    Report(progress_, progressData_, static_cast<int>(percent), "Processing data chunks ...");
    PrintText(stderr, "chunk %d %.1lf%%\n", chunkNumber_, percent);
    std::fflush(stderr);

    const double carryFrom = last ? kInfinity : CarryFrom(upTo, steps);
    for (const FilterStep& step : steps)
      for (double t : step.events.leftOut)
        if (t < carryFrom) ++pulsesLeftOut_[step.call];
    if (last) break;

    // The next chunk starts from the ordinary columns, the rows as read that it needs again and
    // the filtered rows before the seam.
    bool lineCut = false;
    context_ = SeamContext(filtered, upTo, &lineCut);
    if (lineCut) ++linesCut;
    pending_.clear();
    for (auto it = read.lower_bound(carryFrom); it != read.end(); ++it)
      pending_.emplace_hint(pending_.end(), it->first, it->second);
    writtenUpTo_ = upTo;
    store_.RestoreMaps();
    store_.InsertRows(pending_);
    store_.RemoveVariables(store_.formulaNames);
  }

  if (!headerWritten_) {
    // Every chunk lay after the ordinary data: the table still gets its header.
    store_.rows.clear();
    WriteOutputTable(chunkMessages_, &tableSeam_, store_, out_, 0);
    MergeChunkMessages(messages_, chunkMessages_, store_.formulaNames);
  }
  for (const auto& entry : pulsesLeftOut_)
    if (entry.second > 0) store_.message += PulsesLeftOutMessage(entry.second);
  if (heldOver > 0)
    messages_[FormatText("Chunk processing wrote rows before the values they wait for were read (more than %d "
                         "rows waiting)",
                         static_cast<int>(kHeldRowLimit))] += static_cast<int>(heldOver);
  // The trim of the next chunk then sees only the line's last rows: it may end the line otherwise.
  if (linesCut > 0)
    messages_[FormatText("Chunk processing carried only the last %d rows of a survey line across a chunk seam "
                         "(its line trim may differ from the whole reading's)",
                         static_cast<int>(kContextRowLimit))] += static_cast<int>(linesCut);
  cursors_.clear();
  files_.clear();
  return recordsSaved_;
}
