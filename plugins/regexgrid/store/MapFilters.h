// The map filters: whole-store operations on the rows after all values are stored and before
// interpolation.
#ifndef REGEXGRID_STORE_MAPFILTERS_H
#define REGEXGRID_STORE_MAPFILTERS_H

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "CDataMapStorage.h"

// A filter: 0 when done, -1 for unusable arguments (the store is then unchanged).
using MapFilter = int (*)(CDataMapStorage& store, std::vector<std::string> args);

// args: time variable, pulse variable, mode ("pps_first_time_after" or any other word), pulse
// value ("any" or an integer; optional), further names (not used). Re-times the rows piecewise
// linearly so that each pulse row gets the time value that belongs to its pulse. With fewer than
// two usable pulse events the times stay as they are.
int AlignPPS(CDataMapStorage& store, std::vector<std::string> args);

// One event of the pulse alignment: the pulse row's time, the time value it takes, the time of
// the first of its two rows and the pulse row's position among the rows.
struct PulseEvent {
  double pulseTime;
  double timeValue;
  double firstTime;
  std::size_t row;
};
// The events a pulse alignment uses, in order (the first only starts the first line; each
// further one ends a line), and the times of the pulses it leaves out.
struct PulseEvents {
  std::vector<PulseEvent> used;
  std::vector<double> leftOut;
};
// The events of AlignPPS with these arguments among the rows earlier than before. None for fewer
// than three arguments.
PulseEvents FindPulseEvents(const RowMap& rows, const std::vector<std::string>& args,
                            double before = std::numeric_limits<double>::infinity());
// The summary line for pulses left out.
std::string PulsesLeftOutMessage(int count);

// args: variable names. Removes them from every row (a row left empty goes) and from the
// store's columns.
int RemoveDataVars(CDataMapStorage& store, std::vector<std::string> args);

// args: variable names, the first giving the new time; see ReplaceRowTimes. Returns 0.
int ReplaceTimes(CDataMapStorage& store, std::vector<std::string> args);

// The time a value gives a row it moves to: its number, or its integer for an integer value.
// False for text and for a number that is not finite, which no row could be placed at.
bool ValueTime(const DataValue& value, double& time);

// Moves the named values of every row holding names[0] to a new row at the time that names[0]
// holds, after any rows already at that time; a row left empty goes. The rows made here are not
// treated again, and the counts do not change.
void ReplaceRowTimes(CDataMapStorage& store, std::vector<std::string> names);

#endif
