// The conversions the plug-in offers: one interface per task file of the "taskfiles" folder next
// to the library, then the built-in interface, which takes its task file from the input files.
#ifndef REGEXGRID_SHELL_INTERFACETABLE_H
#define REGEXGRID_SHELL_INTERFACETABLE_H

#include <string>
#include <vector>

extern const char* const kPluginName;          // also the built-in interface's name
extern const char* const kPluginFilter;        // the plug-in's own file filter
extern const char* const kDefaultFilter;       // filter of an interface whose task file has none

// Three parallel lists, one entry per interface; the built-in entry (empty path) comes last.
struct InterfaceTable {
  std::vector<std::string> paths;
  std::vector<std::string> names;
  std::vector<std::string> filters;

  std::size_t Size() const { return names.size(); }
  // The first entry whose name equals name exactly, or -1.
  int Find(const std::string& name) const;
};

// The module-wide table (empty until the first scan).
InterfaceTable& ModuleInterfaceTable();

// Rebuilds table from the "taskfiles" folder next to the library: 0 when the folder was listed,
// -1 when not (the table then holds the built-in entry alone).
int ScanTaskFiles(const std::string& libraryPath, InterfaceTable& table);
int ScanTaskFiles(const std::string& libraryPath);

#endif
