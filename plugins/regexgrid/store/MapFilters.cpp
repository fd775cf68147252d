#include "MapFilters.h"

#include <cmath>
#include <cstddef>

#include "NumberText.h"

namespace {

// The time a value gives: its number, or its integer for an integer value. False for text and
// for a number that is not finite, which no row could be placed at.
bool ValueTime(const DataValue& value, double& time) {
  if (value.type == kIntegerValue) {
    time = value.integer;
    return true;
  }
  if (value.type == kTextValue || !std::isfinite(value.number)) return false;
  time = value.number;
  return true;
}

// A row as the pulse alignment reads it.
struct PulseScanRow {
  double time;
  bool pulse;      // holds the pulse variable with a matching value
  bool hasTime;    // holds the time variable with a usable value
  double value;    // that value
};

}  // namespace

int AlignPPS(CDataMapStorage& store, std::vector<std::string> args) {
  if (args.size() < 3) return -1;
  const std::string& timeName = args[0];
  const std::string& pulseName = args[1];
  const bool timeAfterPulse = args[2] == "pps_first_time_after";
  const bool anyPulse = args.size() < 4 || args[3] == "any";
  const int pulseValue = anyPulse ? 0 : TextToInt(args[3].c_str());

  std::vector<PulseScanRow> scan;
  scan.reserve(store.rows.size());
  for (const auto& row : store.rows) {
    PulseScanRow r{row.first, false, false, 0.0};
    auto pulse = row.second.find(pulseName);
    r.pulse = pulse != row.second.end() && (anyPulse || pulse->second.integer == pulseValue);
    auto time = row.second.find(timeName);
    r.hasTime = time != row.second.end() && ValueTime(time->second, r.value);
    scan.push_back(r);
  }

  const std::size_t n = scan.size();
  const std::size_t none = n;
  std::vector<double> newTimes(n);
  std::size_t retimed = 0;  // rows [0, retimed) have their new times
  double t0 = -1.0, v0 = -1.0, tb = -1.0, vb = -1.0;
  int unpaired = 0;
  std::size_t i = 0;
  while (i < n) {
    // Find the next event: its pulse row and the row whose time value it takes.
    std::size_t pulseRow = none;
    std::size_t timeRow = none;
    if (timeAfterPulse) {
      for (; i < n; ++i) {
        if (scan[i].pulse) {
          // A second pulse before any time line: the first has no time of its own, and pairing
          // it with this one's would give two events one time.
          if (pulseRow != none) ++unpaired;
          pulseRow = i;
        }
        if (pulseRow != none && scan[i].hasTime) {
          timeRow = i;
          break;
        }
      }
    } else {
      for (; i < n; ++i) {
        if (timeRow == none && scan[i].hasTime) timeRow = i;
        if (timeRow != none && scan[i].pulse) {
          pulseRow = i;
          break;
        }
      }
    }
    if (i >= n) break;  // an event begun here but not completed changes nothing
    const double t1 = scan[pulseRow].time;
    const double v1 = scan[timeRow].value;
    // A time of 0 or below (a receiver without a fix) is no time to align to, also after a
    // usable event: a line through it would pull the rows before it towards 0.
    if (!(t1 > 0.0 && v1 > 0.0)) {
      ++i;
      continue;
    }
    if (!(t0 > 0.0 && v0 > 0.0)) {
      t0 = t1;
      v0 = v1;
      ++i;
      continue;
    }
    if (t1 == t0) {
      ++i;
      continue;
    }
    const double slope = (v1 - v0) / (t1 - t0);
    for (; retimed <= pulseRow; ++retimed) newTimes[retimed] = v0 + (scan[retimed].time - t0) * slope;
    tb = t0;
    vb = v0;
    t0 = t1;
    v0 = v1;
    i = pulseRow + 1;
  }

  if (unpaired > 0)
    store.message += FormatText("AlignPPS: %d pulses without a time of their own left out\n", unpaired);
  // Without a completed segment there is no line to re-time along: the times stay as they are.
  if (retimed == 0) return 0;
  const double slope = (v0 - vb) / (t0 - tb);
  for (; retimed < n; ++retimed) newTimes[retimed] = v0 + (scan[retimed].time - t0) * slope;

  RowMap aligned;
  std::size_t k = 0;
  for (auto& row : store.rows) aligned.insert({newTimes[k++], std::move(row.second)});
  store.ReplaceRows(aligned);
  return 0;
}

int RemoveDataVars(CDataMapStorage& store, std::vector<std::string> args) {
  if (args.empty()) return -1;
  store.ForgetPlacement();
  for (auto row = store.rows.begin(); row != store.rows.end();) {
    for (const std::string& name : args) row->second.erase(name);
    if (row->second.empty()) row = store.rows.erase(row);
    else ++row;
  }
  store.RemoveVariables(args);
  return 0;
}

int ReplaceTimes(CDataMapStorage& store, std::vector<std::string> args) {
  ReplaceRowTimes(store, args);
  return 0;
}

void ReplaceRowTimes(CDataMapStorage& store, std::vector<std::string> names) {
  if (names.empty()) return;
  store.ForgetPlacement();
  // Only the rows there now are treated; new rows may land before or after any of them.
  std::vector<RowMap::iterator> existing;
  existing.reserve(store.rows.size());
  for (auto row = store.rows.begin(); row != store.rows.end(); ++row) existing.push_back(row);

  for (RowMap::iterator row : existing) {
    auto timeValue = row->second.find(names[0]);
    double time = 0.0;
    // A row whose time variable gives no time stays: moving it to 0 would lose it.
    if (timeValue == row->second.end() || !ValueTime(timeValue->second, time)) continue;
    DataRow moved;
    for (const std::string& name : names) {
      auto value = row->second.find(name);
      if (value == row->second.end()) continue;
      moved.emplace(name, std::move(value->second));
      row->second.erase(name);
    }
    store.rows.insert({time, std::move(moved)});
    if (row->second.empty()) store.rows.erase(row);
  }
}
