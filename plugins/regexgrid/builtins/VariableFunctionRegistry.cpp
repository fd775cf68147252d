/*
 * Returns a new map holding each built-in time function under the name an "aggvar" line gives it.
 */
#include "VariableFunctionRegistry.h"

#include "TimeFunctions.h"

VariableFunctionMap CreateVariableFunctionRegistry() {
  return {
      {"int_ComputeTime", int_ComputeTime},
      {"int_ComputeMjdToDate", int_ComputeMjdToDate},
      {"int_ComputeJDToDate", int_ComputeJDToDate},
  };
}
