// The built-in functions a task file can name, and their two registries: the functions of
// function blocks (callbacks block) and those that compute "aggvar" variables from a line's
// captures.
//
// Each registry is built from one table of name and function (a built-in function is entered by
// one line there). The tables are explicit because the plug-in's core is a static library: objects
// that only register themselves would be dropped by the linker. A name that is not in a registry
// is passed over by its reader.
#ifndef REGEXGRID_BUILTINS_BUILTINFUNCTIONS_H
#define REGEXGRID_BUILTINS_BUILTINFUNCTIONS_H

#include <map>
#include <string>
#include <vector>

#include "RegisteredFunction.h"

// A built-in function of a function block: parameters by value; one input list per "invar" and
// one output list per "outvar" in block order, each holding one value per gathered row (the
// outputs start empty and the function fills them, NaN where it has no value for a row); the row
// times. 0 on success, -1 after the function wrote its error text into the message.
using InternalCallback = int (*)(std::map<std::string, std::string> parameters,
                                 std::vector<std::vector<double>*>* inputs,
                                 std::vector<std::vector<double>*>* outputs,
                                 std::vector<double>* times, std::string* message);

// A built-in function of an "aggvar" variable. names/values: the line's captures in name order
// (n of them); inputNames: the "aggvar" line's input groups (k of them). Writes the result value
// through the out arguments and returns 0 when a value was formed, -1 when not; a failing
// function may leave a text in the message buffer.
using InternalVariableFunction = int (*)(const char** names, const char** values, int n,
                                         const char** inputNames, int k, int* type,
                                         int* interpolated, double* number, int* integer,
                                         char* text, int textSize, char* message,
                                         int messageSize);

using CallbackMap = std::map<std::string, InternalCallback>;
using VariableFunctionMap = std::map<std::string, InternalVariableFunction>;

// Every built-in function of function blocks.
CallbackMap CreateCallbackRegistry();

// Every built-in variable function.
VariableFunctionMap CreateVariableFunctionRegistry();

#endif
