#include "MapFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "NumberText.h"

bool ValueTime(const DataValue& value, double& time) {
  if (value.type == kIntegerValue) {
    time = value.integer;
    return true;
  }
  if (value.type == kTextValue || !std::isfinite(value.number)) return false;
  time = value.number;
  return true;
}

namespace {

// A row as the pulse alignment reads it.
struct PulseScanRow {
  double time;
  bool pulse;      // holds the pulse variable with a matching value
  bool hasTime;    // holds the time variable with a usable value
  double value;    // that value
};

}  // namespace

PulseEvents FindPulseEvents(const RowMap& rows, const std::vector<std::string>& args, double before) {
  PulseEvents events;
  if (args.size() < 3) return events;
  const std::string& timeName = args[0];
  const std::string& pulseName = args[1];
  const bool timeAfterPulse = args[2] == "pps_first_time_after";
  const bool anyPulse = args.size() < 4 || args[3] == "any";
  const int pulseValue = anyPulse ? 0 : TextToInt(args[3].c_str());

  std::vector<PulseScanRow> scan;
  scan.reserve(rows.size());
  for (auto row = rows.begin(); row != rows.end() && row->first < before; ++row) {
    PulseScanRow r{row->first, false, false, 0.0};
    auto pulse = row->second.find(pulseName);
    r.pulse = pulse != row->second.end() && (anyPulse || pulse->second.integer == pulseValue);
    auto time = row->second.find(timeName);
    r.hasTime = time != row->second.end() && ValueTime(time->second, r.value);
    scan.push_back(r);
  }

  const std::size_t n = scan.size();
  const std::size_t none = n;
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
          if (pulseRow != none) events.leftOut.push_back(scan[pulseRow].time);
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
    const PulseEvent event{scan[pulseRow].time, scan[timeRow].value, scan[std::min(pulseRow, timeRow)].time,
                           pulseRow};
    // A time of 0 or below (a receiver without a fix) is no time to align to, also after a
    // usable event: a line through it would pull the rows before it towards 0.
    if (!(event.pulseTime > 0.0 && event.timeValue > 0.0)) {
      ++i;
      continue;
    }
    if (events.used.empty()) {
      events.used.push_back(event);
      ++i;
      continue;
    }
    if (event.pulseTime == events.used.back().pulseTime) {
      ++i;
      continue;
    }
    events.used.push_back(event);
    i = pulseRow + 1;
  }
  return events;
}

std::string PulsesLeftOutMessage(int count) {
  return FormatText("AlignPPS: %d pulses without a time of their own left out\n", count);
}

int AlignPPS(CDataMapStorage& store, std::vector<std::string> args) {
  if (args.size() < 3) return -1;
  const PulseEvents events = FindPulseEvents(store.rows, args);
  if (!events.leftOut.empty()) store.message += PulsesLeftOutMessage(static_cast<int>(events.leftOut.size()));
  // Without a completed segment there is no line to re-time along: the times stay as they are.
  if (events.used.size() < 2) return 0;

  // Each segment re-times the rows up to its later event's pulse row; the last line goes on.
  std::vector<double> newTimes;
  newTimes.reserve(store.rows.size());
  std::size_t segment = 1;
  for (const auto& row : store.rows) {
    const std::size_t k = newTimes.size();
    while (segment + 1 < events.used.size() && k > events.used[segment].row) ++segment;
    const PulseEvent& a = events.used[segment - 1];
    const PulseEvent& b = events.used[segment];
    const double slope = (b.timeValue - a.timeValue) / (b.pulseTime - a.pulseTime);
    // Beyond the last event the line goes on from that event.
    const PulseEvent& from = k > b.row ? b : a;
    newTimes.push_back(from.timeValue + (row.first - from.pulseTime) * slope);
  }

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
