#include "CallbackRegistry.h"

namespace {

CallbackMap& Callbacks() {
  static CallbackMap callbacks;
  return callbacks;
}

FunctionBlockRunner& Runner() {
  static FunctionBlockRunner runner = nullptr;
  return runner;
}

}  // namespace

void RegisterCallback(const std::string& name, InternalCallback function) {
  Callbacks()[name] = function;
}

void RegisterFunctionBlockRunner(FunctionBlockRunner runner) { Runner() = runner; }

CallbackMap CreateCallbackRegistry() { return Callbacks(); }

FunctionBlockRunner RegisteredFunctionBlockRunner() { return Runner(); }
