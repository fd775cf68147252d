// The built-in functions that compute "aggvar" variables from a line's captures.
//
// The registry maps the names a task file may use to the functions. The functions themselves live
// with the computed-variable code; a registry built here before they are entered is empty, and
// an "aggvar" naming an unknown function is skipped.
#ifndef REGEXGRID_SHELL_VARIABLEFUNCTIONREGISTRY_H
#define REGEXGRID_SHELL_VARIABLEFUNCTIONREGISTRY_H

#include <map>
#include <string>

// names/values: the line's captures in name order (n of them); inputNames: the "aggvar" line's
// input groups (k of them). Writes the result value through the out arguments and returns 0 when
// a value was formed, -1 when not.
using InternalVariableFunction = int (*)(const char** names, const char** values, int n,
                                         const char** inputNames, int k, int* type,
                                         int* interpolated, double* number, int* integer,
                                         char* text, int textSize, char* message,
                                         int messageSize);

using VariableFunctionMap = std::map<std::string, InternalVariableFunction>;

// Enters a function under a name (a later entry of the same name replaces it).
void RegisterVariableFunction(const std::string& name, InternalVariableFunction function);

// The registry of every function entered so far.
VariableFunctionMap CreateVariableFunctionRegistry();

// The function registered under exactly that name, or null.
InternalVariableFunction FindVariableFunction(const VariableFunctionMap& functions,
                                              const std::string& name);

#endif
