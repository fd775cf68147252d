// One "var" or "aggvar" variable of a file description, and the task-file header settings that
// every file description receives.
#ifndef REGEXGRID_SHELL_VARIABLEDESCRIPTION_H
#define REGEXGRID_SHELL_VARIABLEDESCRIPTION_H

#include <map>
#include <string>
#include <vector>

#include "DataValue.h"

// Field encoding of bytes offset by 0x33 holding packed decimal digits.
constexpr int kOffsetBcdEncoding = 3;

struct VariableDescription {
  DataValue value;           // the variable's value on the line being parsed
  std::string source;        // empty: own group; a variable name: added into it; "time": the line time
  double scale = 1.0;
  double bias = 0.0;
  int type = kNumberValue;   // DataValueType of the value
  int encoding = 0;          // kOffsetBcdEncoding, or decimal text
  std::string outputFormat;  // printf format or "time"; empty when none is given
  std::string functionName;  // "aggvar" only: the built-in function that computes the value
  std::vector<std::string> inputGroups;  // "aggvar" only: the groups handed to the function
};

// Variable name -> seconds added to the times of its values.
using TimeBiasMap = std::map<std::string, double>;

// Variable name -> scale and bias (only those two fields are used).
using ScaleBiasMap = std::map<std::string, VariableDescription>;

#endif
