// The spreading of a time-aligned file that is read in pieces. Every record gets the time that
// one spreading of the whole file (SpreadTimes) gives it: the number of change points and the
// typical step of each variable are learnt first from a reading of the whole file; then a record's
// time is known as soon as the run of equal stamps it belongs to has ended, so that only the
// records of the runs still open wait for the next piece.
#ifndef REGEXGRID_SHELL_ALIGNEDSPREADER_H
#define REGEXGRID_SHELL_ALIGNEDSPREADER_H

#include <map>
#include <string>
#include <vector>

#include "CDataSequence.h"
#include "CStorageBase.h"
#include "DataValue.h"

class AlignedSpreader : public CStorageBase {
 public:
  // Learning: one record of the whole-file reading, in arrival order. Returns 0.
  int Add(const std::string& name, double time, const DataValue& value) override;
  // Ends the learning: the typical step of every variable.
  void FinishLearning();

  // Takes the records of one piece (the sequence's lists in arrival order) and appends those whose
  // time is now known, with that time and a run-wide arrival number, to *ready. With atEnd (the
  // file is read to its end) every record still waiting is given its time too.
  void Spread(const CDataSequence& piece, bool atEnd, CDataSequence* ready);

  // Records waiting for the end of their run.
  std::size_t Waiting() const;
  // The time up to which no record still to come (or waiting) can fall: the last change point
  // met, or before the first spread time while none is.
  double SettledTime() const;

 private:
  struct Variable {
    // Learnt from the whole file.
    std::size_t changePoints = 0;
    double typicalStep = 0.0;
    std::vector<double> steps;  // only while learning
    std::size_t learnt = 0;
    double learnPrevious = 0.0;
    std::size_t learnPoint = 0;
    double learnValue = 0.0;
    std::size_t firstPoint = 0;
    double firstValue = 0.0;
    double firstTime = 0.0;  // the spread time of the first record
    // Spreading state: position of the next record, the open run and the last change point.
    std::size_t next = 0;
    double runStamp = 0.0;
    std::size_t seen = 0;  // change points met so far
    std::size_t lastPoint = 0;
    double lastValue = 0.0;
    std::vector<SequenceRecord> waiting;  // the open run, positions next - waiting.size() ...
  };
  void Place(Variable& v, SequenceRecord record, CDataSequence* ready);
  void CloseRun(Variable& v, CDataSequence* ready);
  void Emit(SequenceRecord record, double time, CDataSequence* ready);

  std::map<std::string, Variable> variables_;
  int arrival_ = 0;
};

#endif
