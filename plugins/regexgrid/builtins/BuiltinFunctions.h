// The built-in functions that function blocks of a callbacks block can name.
//
// The registry is built from one table of name and function (a built-in function is entered by
// one line there). The table is explicit because the plug-in's core is a static library: objects
// that only register themselves would be dropped by the linker.
#ifndef REGEXGRID_SHELL_CALLBACKREGISTRY_H
#define REGEXGRID_SHELL_CALLBACKREGISTRY_H

#include <map>
#include <string>
#include <vector>

#include "FunctionBlock.h"

using CallbackMap = std::map<std::string, InternalCallback>;

// Runs one function block over the store; RunFunctionBlock in a conversion run.
using FunctionBlockRunner = void (*)(InternalCallback function, std::string& message,
                                     CDataMapStorage& store, const std::string& blockName,
                                     std::map<std::string, std::string> parameters,
                                     std::vector<std::string> inputNames,
                                     std::vector<std::string> outputNames);

// Every built-in function of the table, and those entered with RegisterCallback.
CallbackMap CreateCallbackRegistry();

// Enters a further function under a name for the rest of the process (replacing an entry of that
// name), for callers that bring functions of their own.
void RegisterCallback(const std::string& name, InternalCallback function);

#endif
