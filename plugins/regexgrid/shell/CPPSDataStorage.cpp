/*
 * Keeps only the pulse variable and the reference-time variable of the pulse files, then pairs
 * pulse times with nearby time values. Add filters by the names and pulse value that
 * SetPPSParameters stores, so that call has to come first. BuildPPSTable walks the stored rows
 * afterwards and carries the latest pulse time and the latest time value from row to row.
 */
#include "CPPSDataStorage.h"

#include "NumberText.h"

namespace {

// The reference time a value carries: an integer time variable counts by its integer.
double TimeValueOf(const DataValue& value) {
  return value.type == kIntegerValue ? static_cast<double>(value.integer) : value.number;
}

}  // namespace

int CPPSDataStorage::Add(const std::string& name, double time, const DataValue& value) {
  if (name == ppsVariable) {
    // Only the integer field of a pulse value is compared: with ppsValue "1", a value whose
    // integer is 1 is kept whatever its number field holds.
    if (!ppsValue.empty() && value.integer != ppsValueNumber) return 0;
  } else if (name != timeVariable) {
    return 0;
  }
  CDataMapStorage::Add(name, time, value);
  return 1;
}

void CPPSDataStorage::SetPPSParameters(const std::string& ppsVar, const std::string& ppsValueText,
                                       const std::string& timeVar, double window) {
  ppsVariable = ppsVar;
  ppsValue = ppsValueText;
  // An empty pulse text leaves the old number in place, and Add ignores it then.
  if (!ppsValue.empty()) ppsValueNumber = TextToInt(ppsValue.c_str());
  timeVariable = timeVar;
  timeWindow = window;
}

int CPPSDataStorage::BuildPPSTable(PPSTimeTable& table) const {
  double pulseTime = -1.0;
  double valueRowTime = -1.0;
  double value = -1.0;
  for (const auto& entry : rows) {
    const double time = entry.first;
    const auto& row = entry.second;
    auto timeValue = row.find(timeVariable);
    if (timeValue != row.end()) {
      valueRowTime = time;
      value = TimeValueOf(timeValue->second);
    }
    if (row.find(ppsVariable) != row.end()) pulseTime = time;
    // Rows before the first pulse or before the first time value cannot pair anything.
    if (pulseTime < 0.0 || valueRowTime < 0.0) continue;
    const double lag = valueRowTime - pulseTime;
    // A window of 0 pairs nothing: it cannot tell a following value from a preceding one.
    const bool paired = timeWindow > 0.0   ? lag >= 0.0 && lag <= timeWindow
                        : timeWindow < 0.0 ? lag >= timeWindow && lag < 0.0
                                           : false;
    // With window 0.9, a pulse at 10.0 and a time value at 10.4 give lag 0.4 and the entry 10.0 ->
    // that value. A later value at 10.8 pairs again, but emplace keeps the first. A row holding
    // both variables has lag 0, which only a positive window pairs.
    if (paired) table.emplace(pulseTime, value);
  }
  return 0;
}
