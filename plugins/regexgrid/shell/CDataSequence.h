// Time-aligned sequences: the records of one file whose time stamps are coarser than its
// readings. The times of each variable are spread evenly between the points where the stamp
// changes, then the records go on to a store in the order they arrived.
#ifndef REGEXGRID_SHELL_CDATASEQUENCE_H
#define REGEXGRID_SHELL_CDATASEQUENCE_H

#include <map>
#include <string>
#include <vector>

#include "CStorageBase.h"
#include "DataValue.h"

struct SequenceRecord {
  double time;
  DataValue value;
  std::string name;
  int arrival;  // position among all records added since the last Clear
};

class CDataSequence : public CStorageBase {
 public:
  CDataSequence() = default;

  // Empties the lists, restarts the arrival count and sets the last spread time to -1.
  void Clear();
  // Appends the record to its variable's list; returns 1.
  int Add(const std::string& name, double time, const DataValue& value) override;
  // Spreads the times of every list (in name order), each on its own with no time carried in;
  // lastSpreadTime becomes the last time of the last list.
  void SpreadAllTimes(int alignTime);

  std::map<std::string, std::vector<SequenceRecord>> lists;
  int arrivalCounter = 0;
  double lastSpreadTime = -1.0;
};

// Spreads one variable's times (in arrival order) between its change points, the last index of
// each run of equal times, and extends them at both ends with the typical step. Fewer than two
// change points leave the times unchanged; two give the one step as the typical step. A positive
// carried-in time at or after the first time pushes the start to half a step after it (from three
// change points on).
void SpreadTimes(int alignTime, std::vector<double>& times, double carriedInTime);

// The typical step of a spreading from its steps between change points: the middle one of an
// even count, the mean of the middle one and the next larger of an odd count (from three on), the
// one step alone; 0 for none.
double TypicalStep(std::vector<double> steps);

// Hands every record to the store in arrival order and, when a window is given and windowLimit is
// not 0, also to the window as a row of its own, keeping at most windowLimit rows (the latest).
void ReplaySequence(CStorageBase* store, RowMap* window, const CDataSequence& sequence,
                    int windowLimit);

#endif
