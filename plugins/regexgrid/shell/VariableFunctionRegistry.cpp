#include "VariableFunctionRegistry.h"

namespace {

VariableFunctionMap& Registered() {
  static VariableFunctionMap functions;
  return functions;
}

}  // namespace

void RegisterVariableFunction(const std::string& name, InternalVariableFunction function) {
  Registered()[name] = function;
}

VariableFunctionMap CreateVariableFunctionRegistry() { return Registered(); }

InternalVariableFunction FindVariableFunction(const VariableFunctionMap& functions,
                                              const std::string& name) {
  auto it = functions.find(name);
  return it == functions.end() ? nullptr : it->second;
}
