#include "BuiltinFunctions.h"

#include "Layback.h"
#include "MapProjection.h"
#include "TimeFunctions.h"

CallbackMap CreateCallbackRegistry() {
  return {
      {"int_ComputeLayBack", int_ComputeLayBack},
      {"int_ProjectCoords", int_ProjectCoords},
  };
}

VariableFunctionMap CreateVariableFunctionRegistry() {
  return {
      {"int_ComputeTime", int_ComputeTime},
      {"int_ComputeMjdToDate", int_ComputeMjdToDate},
      {"int_ComputeJDToDate", int_ComputeJDToDate},
  };
}
