// The built-in functions that function blocks of a callbacks block can name.
//
// The registry maps the names a task file may use to the functions; the functions and the runner
// of one block live with the function-block code, which enters them here. Until it has, the
// registry is empty and every block name of a callbacks block is ignored.
#ifndef REGEXGRID_SHELL_CALLBACKREGISTRY_H
#define REGEXGRID_SHELL_CALLBACKREGISTRY_H

#include <map>
#include <string>
#include <vector>

class CDataMapStorage;

// parameters by value; one input list per "invar", one output list per "outvar" (filled by the
// function), the row times; message written on failure. 0 on success, -1 on failure.
using InternalCallback = int (*)(std::map<std::string, std::string> parameters,
                                 std::vector<std::vector<double>*>* inputs,
                                 std::vector<std::vector<double>*>* outputs,
                                 std::vector<double>* times, std::string* message);

using CallbackMap = std::map<std::string, InternalCallback>;

// Runs one function block over the store (cut into segments per survey line).
using FunctionBlockRunner = void (*)(InternalCallback function, std::string& message,
                                     CDataMapStorage& store, const std::string& blockName,
                                     std::map<std::string, std::string> parameters,
                                     std::vector<std::string> inputNames,
                                     std::vector<std::string> outputNames);

void RegisterCallback(const std::string& name, InternalCallback function);
void RegisterFunctionBlockRunner(FunctionBlockRunner runner);

// Every callback entered so far, and the runner (null until one is entered).
CallbackMap CreateCallbackRegistry();
FunctionBlockRunner RegisteredFunctionBlockRunner();

#endif
