// The built-in time functions of "aggvar" variables: a survey time formed from several captures
// of one data line (separate date and time groups, a Modified Julian Day or a Julian Day).
//
// Each has the form of a variable function: names/values are the line's captures in name order
// (n of them), inputNames the "aggvar" line's input groups (k of them). On entry the result is
// set to a number 0.0 (not interpolated, integer 0, empty text), which is also the result of a
// failed call. 0 when a time was formed, -1 when not. The message buffer is never written.
#ifndef REGEXGRID_STORE_TIMEFUNCTIONS_H
#define REGEXGRID_STORE_TIMEFUNCTIONS_H

// Input groups: day, month, year, hour, minute, second (as many as given, in that order). Fails
// when day, month, year, hour or minute was not captured; the seconds default to 0. An invalid
// month or day makes the date part 0 (the time of day alone), and the call still succeeds.
int int_ComputeTime(const char** names, const char** values, int n, const char** inputNames, int k,
                    int* type, int* interpolated, double* number, int* integer, char* text,
                    int textSize, char* message, int messageSize);

// Input group: the Modified Julian Day (its fraction is dropped). The result is 00:00 of that day.
int int_ComputeMjdToDate(const char** names, const char** values, int n, const char** inputNames,
                         int k, int* type, int* interpolated, double* number, int* integer,
                         char* text, int textSize, char* message, int messageSize);

// Input group: the Julian Day; the day is the one that holds the instant (a Julian Day starts at
// noon). The result is 00:00 of that day.
int int_ComputeJDToDate(const char** names, const char** values, int n, const char** inputNames,
                        int k, int* type, int* interpolated, double* number, int* integer,
                        char* text, int textSize, char* message, int messageSize);

// The Gregorian date of a Modified Julian Day (integer algorithm of Fliegel and Van Flandern,
// 1968, on the Julian Day number). Exact for every day the int range of mjd allows.
void MjdToDate(long mjd, int& year, int& month, int& day);

#endif
