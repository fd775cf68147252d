// Validation of output formats taken from task files before they reach printf.
#ifndef REGEXGRID_STORE_OUTPUTFORMAT_H
#define REGEXGRID_STORE_OUTPUTFORMAT_H

#include <string>

enum class FormatKind { Number, Integer, Text };

// Accepts literal text, "%%" and exactly one conversion (flags, width and precision as digits, any
// length modifier) of the kind's class: f F e E g G a A for numbers, d i u x X o c for integers, s
// for texts. No '*', no %n. On success *normalised (when given) gets the format with the length
// modifier the argument needs ("%.5lf" -> "%.5f", "%ld" -> "%d").
bool ValidateOutputFormat(const std::string& format, FormatKind kind, std::string* normalised);

// The kind of value a type code prints as.
FormatKind FormatKindOfType(int type);

#endif
