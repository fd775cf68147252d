// Number text: the one place where numbers become text and text becomes numbers.
//
// Output follows C printf, except that %e, %E, %g and %G always show at least three exponent
// digits ("1.5e+006", "4.800000e+004"), keeping the requested field width. Every printed table,
// report and message of the suite goes through these functions.
//
// Input follows strtod in the C locale whatever LC_NUMERIC says, and also takes 'd' or 'D' as the
// exponent letter ("1.5d3").
#ifndef COMMON_NUMBERTEXT_H
#define COMMON_NUMBERTEXT_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#if defined(__GNUC__)
#define NUMBERTEXT_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define NUMBERTEXT_PRINTF(fmtIndex, firstArg)
#endif

// Formats to a new string.
std::string FormatText(const char* format, ...) NUMBERTEXT_PRINTF(1, 2);
std::string FormatTextV(const char* format, va_list args);

// Appends to out; returns the number of characters appended.
int AppendText(std::string& out, const char* format, ...) NUMBERTEXT_PRINTF(2, 3);
int AppendTextV(std::string& out, const char* format, va_list args);

// Append value exactly as "%.<precision>f" and "%.<precision>e" would (the exponent with at least
// three digits, as above), without a format to read: for long tables. precision 0..17.
void AppendFixed(std::string& out, double value, int precision);
void AppendExponent(std::string& out, double value, int precision);

// Appends a non-negative integer with at least minDigits digits, zeros in front, as
// AppendText(out, "%N.Nld", value) does for N = minDigits (a negative value goes through
// AppendText with that format).
void AppendZeroPadded(std::string& out, long value, int minDigits);

// Writes to a stream; returns the number of characters written, or -1 on a write error.
int PrintText(FILE* f, const char* format, ...) NUMBERTEXT_PRINTF(2, 3);
int PrintTextV(FILE* f, const char* format, va_list args);

// Writes size bytes of text to f; false when not all reached it. The errno of the first such
// failure is kept (see FirstWriteError), since a large write that bypasses the stream's buffer
// leaves nothing for a later flush to fail on and report.
bool WriteText(FILE* f, const char* text, size_t size);

// The errno of the first failed WriteText or PrintText of this process, 0 when none failed.
int FirstWriteError();

// Reads a number at text (leading white space skipped). Returns true when a number was read;
// *value gets it (0.0 otherwise) and *end, when given, points just past it (at text otherwise).
bool ReadNumber(const char* text, double* value, const char** end = nullptr);

// The whole of text (white space allowed around the number, nothing else after it) reads as one
// finite number: true, and *value gets it. "nan", "inf", "1e400", "12,5", "11.0abc" and "" give
// false and *value 0.0.
bool ReadFiniteNumber(const char* text, double* value);
// The same for the characters [text, end) of a longer text, read in place: the character at
// end must not continue a number (a blank, a tab, a line feed or the terminating zero).
bool ReadFiniteNumber(const char* text, const char* end, double* value);

// atof-like: the number at the start of text, 0.0 when there is none (or text is null).
double TextToDouble(const char* text);

// atoi-like: the decimal integer at the start of text (sign allowed), 0 when there is none; values
// beyond the int range saturate.
int TextToInt(const char* text);

// Reads one whole line. The line end (LF, or CR LF) is removed. Returns false at end of file when
// nothing was read.
bool ReadLine(FILE* f, std::string& line);

// Reads a line in pieces of at most maxChars characters, as a fixed buffer of maxChars + 1 would:
// a longer line comes back as several pieces. The line end (LF, or CR LF) is removed and
// *lineEnded, when given, tells whether this piece ended its line. Returns false at end of file
// when nothing was read.
bool ReadLinePiece(FILE* f, std::string& piece, std::size_t maxChars, bool* lineEnded = nullptr);

#endif
