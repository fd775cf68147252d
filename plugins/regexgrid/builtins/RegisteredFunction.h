// Look-up of a function by its name in one of the plug-in's registries (ordered maps from name to
// function pointer).
#ifndef REGEXGRID_STORE_REGISTEREDFUNCTION_H
#define REGEXGRID_STORE_REGISTEREDFUNCTION_H

#include <string>

// The function registered under exactly that name, or null.
template <class Registry>
typename Registry::mapped_type FindRegisteredFunction(const Registry& registry,
                                                      const std::string& name) {
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

#endif
