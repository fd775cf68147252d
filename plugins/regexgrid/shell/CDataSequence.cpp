/*
 * Collects the records of each variable with one arrival count across all variables, spreads each
 * variable's times between the points where its stamp changes, and replays the records in arrival
 * order. Add fills the lists, SpreadAllTimes rewrites the times through SpreadTimes, and
 * ReplaySequence then hands the records to a store and, optionally, to a window of bounded size.
 */
#include "CDataSequence.h"

#include <algorithm>

void CDataSequence::Clear() {
  lists.clear();
  arrivalCounter = 0;
  lastSpreadTime = -1.0;
}

int CDataSequence::Add(const std::string& name, double time, const DataValue& value) {
  lists[name].push_back({time, value, name, arrivalCounter++});
  return 1;
}

// The steps are taken by value, so sorting leaves the caller's order alone. For example, {1,2,3,4}
// gives steps[2] = 3, and {1,2,3} gives 0.5 * (2 + 3) = 2.5.
double TypicalStep(std::vector<double> steps) {
  if (steps.empty()) return 0.0;
  std::sort(steps.begin(), steps.end());
  const std::size_t c = steps.size();
  // The odd rule takes the middle step and the next larger one; a single step stands alone.
  return c % 2 == 0 ? steps[c / 2] : (c == 1 ? steps[0] : 0.5 * (steps[(c - 1) / 2] + steps[(c + 1) / 2]));
}

void SpreadTimes(int /*alignTime*/, std::vector<double>& t, double carriedInTime) {
  const std::size_t n = t.size();
  std::vector<std::size_t> index;
  std::vector<double> value;
  // For t = {0,0,0,3,3,6,6} the change points are at indices 2 (value 0) and 4 (value 3). The step
  // is 1.5, and the result is {-3,-1.5,0,1.5,3,4.5,6}.
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (t[i] != t[i + 1]) {
      index.push_back(i);
      value.push_back(t[i]);
    }
  const std::size_t m = index.size();
  // No step can be taken from fewer than two change points.
  if (m < 2) return;

  std::vector<double> steps;
  for (std::size_t j = 0; j + 1 < m; ++j) {
    double s = (value[j + 1] - value[j]) / static_cast<double>(index[j + 1] - index[j]);
    // Both ends are included. A shared end point is written again by the next run, starting from
    // the same stamp.
    for (std::size_t k = index[j]; k <= index[j + 1]; ++k)
      t[k] = value[j] + s * static_cast<double>(k - index[j]);
    steps.push_back(s);
  }
  const double h = TypicalStep(steps);

  // The test k-- > 0 counts down to 0 without unsigned wraparound. When index[0] is 0, nothing is
  // written.
  for (std::size_t k = index[0]; k-- > 0;) t[k] = value[0] - h * static_cast<double>(index[0] - k);
  for (std::size_t k = index[m - 1] + 1; k < n; ++k)
    t[k] = value[m - 1] + h * static_cast<double>(k - index[m - 1]);

  // The push shrinks to nothing at index m - 2, so it needs m > 2.
  if (carriedInTime > 0 && carriedInTime >= t[0] && m > 2) {
    // The first m - 1 entries of t get a shift that falls linearly from its full size at index 0
    // to zero at index m - 2.
    double shift = carriedInTime - t[0] + h / 2;
    for (std::size_t k = 0; k + 2 <= m; ++k)
      t[k] += shift - static_cast<double>(k) * shift / static_cast<double>(m - 2);
  }
}

void CDataSequence::SpreadAllTimes(int alignTime) {
  for (auto& entry : lists) {
    std::vector<double> times;
    times.reserve(entry.second.size());
    for (const SequenceRecord& r : entry.second) times.push_back(r.time);
    // A carried-in time of -1 is not positive, so no push happens.
    SpreadTimes(alignTime, times, -1.0);
    for (std::size_t i = 0; i < times.size(); ++i) entry.second[i].time = times[i];
    // The value is overwritten for each list, so it ends as the last time of the last list in name
    // order.
    if (!times.empty()) lastSpreadTime = times.back();
  }
}

void ReplaySequence(CStorageBase* store, RowMap* window, const CDataSequence& sequence,
                    int windowLimit) {
  // The pointers refer into the sequence's lists and stay valid only while those lists are
  // unchanged.
  std::vector<const SequenceRecord*> ordered;
  for (const auto& entry : sequence.lists)
    for (const SequenceRecord& r : entry.second) ordered.push_back(&r);
  std::sort(ordered.begin(), ordered.end(),
            [](const SequenceRecord* a, const SequenceRecord* b) { return a->arrival < b->arrival; });
  for (const SequenceRecord* r : ordered) {
    if (store) store->Add(r->name, r->time, r->value);
    if (window && windowLimit != 0) {
      // The hint points past every row with the same time. Each record becomes a row holding only
      // its own variable.
      window->emplace_hint(window->upper_bound(r->time), r->time, DataRow{{r->name, r->value}});
      // The row with the earliest time is dropped. A negative limit casts to a huge size, so it
      // never trims.
      if (window->size() > static_cast<std::size_t>(windowLimit)) window->erase(window->begin());
    }
  }
}
