/*
 * Builds the list of conversion interfaces from the task files in a "taskfiles" folder beside the
 * library. Only files whose first line starts with "#TASKFILE" are kept; the name comes from that
 * line and the filter from an optional "#FILTER" second line. The module-wide table is a
 * function-local static that the one-argument scan fills. Every scan clears the table and ends it
 * with the built-in entry, even when the folder cannot be listed.
 */
#include "InterfaceTable.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "NumberText.h"
#include "TextWords.h"

const char* const kPluginName = "Universal REGEXP converison to SURFER DAT";
const char* const kPluginFilter = "All aceptable files (*.*)|*.*";
const char* const kDefaultFilter = "All files (*.*)|*.*";

namespace {

constexpr std::size_t kFirstLinesLimit = 1021;

void AppendBuiltIn(InterfaceTable& table) {
  table.paths.emplace_back();
  table.names.emplace_back(kPluginName);
  table.filters.emplace_back(kDefaultFilter);
}

void Empty(InterfaceTable& table) {
  table.paths.clear();
  table.names.clear();
  table.filters.clear();
}

}  // namespace

int InterfaceTable::Find(const std::string& name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

InterfaceTable& ModuleInterfaceTable() {
  static InterfaceTable table;
  return table;
}

int ScanTaskFiles(const std::string& libraryPath) {
  return ScanTaskFiles(libraryPath, ModuleInterfaceTable());
}

int ScanTaskFiles(const std::string& libraryPath, InterfaceTable& table) {
  PrintText(stderr, "Lib file %s\n", libraryPath.c_str());
  std::size_t cut = libraryPath.find_last_of("/\\");
  // A bare file name lies in the current folder.
  std::string folder = cut == std::string::npos ? std::string(".") : libraryPath.substr(0, cut);
  PrintText(stderr, "path = %s\n", folder.c_str());
  std::string taskFolder = folder + "/taskfiles/";
  PrintText(stderr, "path = %s\n", taskFolder.c_str());

  std::vector<std::string> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(taskFolder, error);
  if (error) {
    Empty(table);
    AppendBuiltIn(table);
    return -1;
  }
  // A failed step ends the listing, and the entries gathered before it are still used.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code typeError;
    if (it->is_regular_file(typeError)) entries.push_back(it->path().filename().string());
  }
  // Sorting makes the interface order follow the file names rather than the order the directory
  // returns them in.
  std::sort(entries.begin(), entries.end());

  Empty(table);
  for (const std::string& entry : entries) {
    // A name that contains ".task" anywhere qualifies, so "a.task.bak" is read as well.
    if (entry.find(".task") == std::string::npos) continue;
    std::string path = taskFolder + entry;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) continue;
    std::string first;
    // A file that cannot be opened, is empty, or whose first line lacks the tag gets no entry.
    if (!ReadLinePiece(f, first, kFirstLinesLimit) || first.compare(0, 9, "#TASKFILE") != 0) {
      std::fclose(f);
      continue;
    }
    CutAtLastLineEnd(first);
    std::string second;
    bool haveSecond = ReadLinePiece(f, second, kFirstLinesLimit);
    std::fclose(f);
    table.paths.push_back(path);
    // The name skips the ten characters of "#TASKFILE" plus one separator, so a first line of ten
    // characters or fewer gives an empty name.
    table.names.push_back(first.size() > 10 ? first.substr(10) : std::string());
    if (haveSecond && second.compare(0, 7, "#FILTER") == 0) {
      CutAtLastLineEnd(second);
      // The filter is everything after "#FILTER", including any leading separator.
      table.filters.push_back(second.substr(7));
    } else {
      table.filters.emplace_back(kDefaultFilter);
    }
  }
  AppendBuiltIn(table);
  return 0;
}
