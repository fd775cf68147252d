// The built-in functions that compute "aggvar" variables from a line's captures.
//
// The registry is built from one table of name and function (a built-in function is entered by
// one line there). The table is explicit because the plug-in's core is a static library: objects
// that only register themselves would be dropped by the linker. An "aggvar" naming a function
// that is not in the registry is skipped.
#ifndef REGEXGRID_SHELL_VARIABLEFUNCTIONREGISTRY_H
#define REGEXGRID_SHELL_VARIABLEFUNCTIONREGISTRY_H

#include <map>
#include <string>

#include "RegisteredFunction.h"

// names/values: the line's captures in name order (n of them); inputNames: the "aggvar" line's
// input groups (k of them). Writes the result value through the out arguments and returns 0 when
// a value was formed, -1 when not; a failing function may leave a text in the message buffer.
using InternalVariableFunction = int (*)(const char** names, const char** values, int n,
                                         const char** inputNames, int k, int* type,
                                         int* interpolated, double* number, int* integer,
                                         char* text, int textSize, char* message,
                                         int messageSize);

using VariableFunctionMap = std::map<std::string, InternalVariableFunction>;

// Every built-in variable function.
VariableFunctionMap CreateVariableFunctionRegistry();

#endif
