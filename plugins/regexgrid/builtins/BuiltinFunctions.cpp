#include "CallbackRegistry.h"

#include "Layback.h"
#include "MapProjection.h"

namespace {

CallbackMap& Entered() {
  static CallbackMap callbacks;
  return callbacks;
}

}  // namespace

CallbackMap CreateCallbackRegistry() {
  CallbackMap callbacks = {
      {"int_ComputeLayBack", int_ComputeLayBack},
      {"int_ProjectCoords", int_ProjectCoords},
  };
  for (const auto& entry : Entered()) callbacks[entry.first] = entry.second;
  return callbacks;
}

void RegisterCallback(const std::string& name, InternalCallback function) {
  Entered()[name] = function;
}
