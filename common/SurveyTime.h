// Survey time: seconds counted from 1980-02-29 00:00 (day 1 is 1980-03-01), with every fourth
// year a leap year, which holds for 1901 to 2099. Dates are written MM/DD/YY, times HH:MM:SS.mmm.
#ifndef COMMON_SURVEYTIME_H
#define COMMON_SURVEYTIME_H

#include <cstdint>
#include <string>

// Up to three numbers from a date or time text: the first two are runs of digits (anything else
// separates them), the third is the decimal number at the next digit, ',' read as '.'. Numbers
// not found are 0.0.
void ExtractNumbers(const std::string& text, double v[3]);

// A date text (M/D/Y, D/M/Y when the first number exceeds 12, Y/M/D when it exceeds 1000; years
// 0..80 are 2000..2080, 81..999 are 1900 + the value) and a time text to survey time. The whole
// seconds are an unsigned 32-bit count, so dates before the base day wrap to near 2^32. Returns
// 0.0 for an invalid month, day, hour or minute (and for a year beyond the int range).
double TextToSeconds(const std::string& date, const std::string& time);

// Survey time to "MM/DD/YY" and "HH:MM:SS.mmm" (milliseconds rounded, with carry). Either output
// may be null. Both texts are empty when t <= 0 or t is not a representable time. Returns 0.
// From the year 2100 on the year has three digits.
int SecondsToText(std::string* date, std::string* time, double t);

// The pieces of SecondsToText. SplitSeconds: the whole seconds and rounded milliseconds (0..999,
// with carry) it writes for t; false when it writes nothing. WholeSecondsToText: the "MM/DD/YY"
// and "HH:MM:SS" texts of whole seconds (either output may be null). AppendMilliseconds: appends
// ".mmm".
bool SplitSeconds(double t, std::int64_t* seconds, int* milliseconds);
void WholeSecondsToText(std::int64_t seconds, std::string* date, std::string* time);
void AppendMilliseconds(std::string& time, int milliseconds);

// Survey time of 00:00 of a day; negative before the base day, 0.0 for a month outside 1..12 or a
// day outside 1..31. Note the argument order: month, year, day.
double DateToSeconds(int month, int year, int day);

#endif
