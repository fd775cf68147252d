// The clock map of a pulse-per-second table: logger time of a pulse -> reference time.
#ifndef REGEXGRID_SHELL_PPSTIMETABLE_H
#define REGEXGRID_SHELL_PPSTIMETABLE_H

#include <map>

using PPSTimeTable = std::map<double, double>;

// The reference time of a logger time: linear between the neighbouring entries, extended through
// the first two or the last two entries outside them. An empty table returns t; a table of one
// entry applies that entry's constant offset.
double InterpolatePPSTime(const PPSTimeTable& table, double t);

#endif
