#include "CallbackRegistry.h"

namespace {

CallbackMap& Entered() {
  static CallbackMap callbacks;
  return callbacks;
}

}  // namespace

CallbackMap CreateCallbackRegistry() {
  CallbackMap callbacks = {
      // {"name", function},
  };
  for (const auto& entry : Entered()) callbacks[entry.first] = entry.second;
  return callbacks;
}

void RegisterCallback(const std::string& name, InternalCallback function) {
  Entered()[name] = function;
}
