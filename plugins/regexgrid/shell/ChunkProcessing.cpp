#include "ChunkProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "ChunkRun.h"
#include "Formulas.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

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
  ChunkRun run(store, settings, files, functions, messages, parseErrors, progress, progressData);
  recordsSaved += run.Run();
}
