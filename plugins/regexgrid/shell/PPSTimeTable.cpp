/*
 * Maps a logger time through the sorted clock map along the line through its two neighbouring
 * entries, using the first or last two entries when t lies outside them.
 */
#include "PPSTimeTable.h"

#include <iterator>

double InterpolatePPSTime(const PPSTimeTable& table, double t) {
  if (table.empty()) return t;
  if (table.size() == 1) return t + (table.begin()->second - table.begin()->first);
  auto upper = table.lower_bound(t);  // first entry at or above t
  if (upper == table.begin()) ++upper;
  if (upper == table.end()) --upper;
  auto lower = std::prev(upper);
  double p1 = lower->first, v1 = lower->second;
  double p2 = upper->first, v2 = upper->second;
  return v1 + (v2 - v1) * (t - p1) / (p2 - p1);
}
