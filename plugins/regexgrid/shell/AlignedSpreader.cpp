#include "AlignedSpreader.h"

#include <algorithm>
#include <cmath>
#include <limits>

int AlignedSpreader::Add(const std::string& name, double time, const DataValue&) {
  Variable& v = variables_[name];
  if (v.learnt > 0 && time != v.learnPrevious) {
    // The record before this one ends a run: a change point.
    const std::size_t point = v.learnt - 1;
    if (v.changePoints > 0)
      v.steps.push_back((v.learnPrevious - v.learnValue) / static_cast<double>(point - v.learnPoint));
    if (v.changePoints == 0) {
      v.firstPoint = point;
      v.firstValue = v.learnPrevious;
    }
    v.learnPoint = point;
    v.learnValue = v.learnPrevious;
    ++v.changePoints;
  }
  if (v.learnt == 0) v.firstTime = time;
  v.learnPrevious = time;
  ++v.learnt;
  return 0;
}

void AlignedSpreader::FinishLearning() {
  for (auto& entry : variables_) {
    Variable& v = entry.second;
    v.typicalStep = TypicalStep(v.steps);
    std::vector<double>().swap(v.steps);
    if (v.changePoints >= 2 && v.firstPoint > 0)
      v.firstTime = v.firstValue - v.typicalStep * static_cast<double>(v.firstPoint);
  }
}

void AlignedSpreader::Emit(SequenceRecord record, double time, CDataSequence* ready) {
  record.time = time;
  ready->lists[record.name].push_back(std::move(record));
}

void AlignedSpreader::CloseRun(Variable& v, CDataSequence* ready) {
  // The open run ends at the record before the one that arrives now.
  const std::size_t point = v.next - 2;
  const double value = v.runStamp;
  std::size_t position = point + 1 - v.waiting.size();
  const double h = v.typicalStep;
  const double step = v.seen == 0 ? 0.0 : (value - v.lastValue) / static_cast<double>(point - v.lastPoint);
  // The last change point keeps the time its run's step gives it; the others their own stamp.
  const bool lastPoint = v.seen + 1 == v.changePoints;
  for (SequenceRecord& r : v.waiting) {
    double time;
    if (v.seen == 0) {
      // The first run: extended back from its stamp with the typical step.
      time = position < point ? value - h * static_cast<double>(point - position) : value;
    } else if (position < point || lastPoint) {
      time = v.lastValue + step * static_cast<double>(position - v.lastPoint);
    } else {
      time = value;
    }
    Emit(std::move(r), time, ready);
    ++position;
  }
  v.waiting.clear();
  ++v.seen;
  v.lastPoint = point;
  v.lastValue = value;
}

void AlignedSpreader::Place(Variable& v, SequenceRecord record, CDataSequence* ready) {
  const std::size_t position = v.next++;
  if (v.changePoints < 2) {
    // Too few changes of the stamp to spread: the times stay.
    const double time = record.time;
    Emit(std::move(record), time, ready);
    return;
  }
  if (!v.waiting.empty() && record.time != v.runStamp) CloseRun(v, ready);
  if (v.seen == v.changePoints) {
    // The final run, after the last change point.
    Emit(std::move(record), v.lastValue + v.typicalStep * static_cast<double>(position - v.lastPoint), ready);
    return;
  }
  if (v.waiting.empty()) v.runStamp = record.time;
  v.waiting.push_back(std::move(record));
}

void AlignedSpreader::Spread(const CDataSequence& piece, bool atEnd, CDataSequence* ready) {
  for (const auto& list : piece.lists) {
    Variable& v = variables_[list.first];
    for (SequenceRecord record : list.second) {
      record.arrival += arrival_;
      Place(v, std::move(record), ready);
    }
  }
  arrival_ += piece.arrivalCounter;
  if (!atEnd) return;
  // Only a reading that differs from the learnt one leaves records waiting here: their stamps stay.
  for (auto& entry : variables_) {
    for (SequenceRecord& r : entry.second.waiting) {
      const double time = r.time;
      Emit(std::move(r), time, ready);
    }
    entry.second.waiting.clear();
  }
}

std::size_t AlignedSpreader::Waiting() const {
  std::size_t count = 0;
  for (const auto& entry : variables_) count += entry.second.waiting.size();
  return count;
}

double AlignedSpreader::SettledTime() const {
  double settled = std::numeric_limits<double>::infinity();
  for (const auto& entry : variables_) {
    const Variable& v = entry.second;
    if (v.next >= v.learnt) continue;  // all its records are placed
    if (v.changePoints >= 2 && v.seen > 0 && v.seen < v.changePoints) {
      settled = std::min(settled, v.lastValue);
    } else if (v.changePoints >= 2 && v.seen == v.changePoints) {
      // The final run: each record is spread as it arrives, after the one before.
      settled = std::min(settled, v.lastValue);
    } else if (v.changePoints >= 2 || v.next == 0) {
      settled = std::min(settled, std::nextafter(v.firstTime, -std::numeric_limits<double>::infinity()));
    }
  }
  return settled;
}
