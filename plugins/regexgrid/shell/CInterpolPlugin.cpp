/*
 * Runs one conversion. It finds the task file, either through the interface table or as the input
 * whose first line starts with #TASKFILE, and rejects task files that define a variable twice. It
 * refuses an output file that is the task file or an input, because opening it for writing would
 * truncate it. Then it hands the inputs to ProcessTaskFile with a storage that writes the output
 * table. The returned message collects the saved-record count, the message counts and, when asked
 * for or when nothing was saved, the storage's statistics.
 */
#include "CInterpolPlugin.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "CDataMapStorage.h"
#include "FileIdentity.h"
#include "InterfaceTable.h"
#include "NumberText.h"
#include "OutputTable.h"
#include "TaskFileInterpreter.h"
#include "TextWords.h"

namespace {

// Lengths of the line pieces read when looking for the #TASKFILE mark and when checking
// definitions.
constexpr std::size_t kFirstLineLimit = 1021;
constexpr std::size_t kCheckLineLimit = 2045;

// Closes the file when the scope ends unless f has been set to null. This covers every early
// return.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// The reason an output file must not be opened for writing because the run reads it, or empty.
// Files compare by device and inode, so also through a link or another spelling of the name.
std::string OutputClash(const std::string& outputFile, const std::string& taskFilePath,
                        const std::vector<std::string>& inputFiles) {
  // When the output's identity is not known, no clash is reported.
  const FileIdentity output = FileIdentity::OfPath(outputFile);
  if (!output.Known()) return std::string();
  if (output.SameFileAs(FileIdentity::OfPath(taskFilePath))) return "Output file is the task file: " + taskFilePath;
  for (const std::string& input : inputFiles)
    if (output.SameFileAs(FileIdentity::OfPath(input))) return "Output file is one of the input files: " + input;
  return std::string();
}

}  // namespace

// The task file is removed from the inputs so that it is not read as data. The return follows the
// erase at once, so the invalidated iterator is never used. An empty list returns -1 and leaves
// taskFilePath as it was, and files that cannot be opened are skipped.
int LocateTaskFile(std::vector<std::string>& inputFiles, std::string& taskFilePath) {
  if (inputFiles.empty()) return -1;
  taskFilePath.clear();
  for (auto it = inputFiles.begin(); it != inputFiles.end(); ++it) {
    FILE* f = std::fopen(it->c_str(), "r");
    if (!f) continue;
    std::string first;
    bool read = ReadLinePiece(f, first, kFirstLineLimit);
    std::fclose(f);
    // A first line shorter than nine characters compares unequal, so it does not match.
    if (read && first.compare(0, 9, "#TASKFILE") == 0) {
      taskFilePath = *it;
      inputFiles.erase(it);
      return 0;
    }
  }
  return -1;
}

// Names defined by "var <name> none", by "aggvar", or by "channel" lines between "formulas" and
// "endformulas" must be unique. Each repeat appends the name again; for example, "aggvar a" twice
// gives "Duplicated vars: a ".
int CheckTaskFileVars(const std::string& taskFilePath, std::string& message) {
  message.clear();
  FILE* f = std::fopen(taskFilePath.c_str(), "r");
  if (!f) {
    message = "Can not open task file " + taskFilePath;
    return -1;
  }
  FileCloser closer{f};
  std::set<std::string> seen;
  bool inFormulas = false;
  std::string line;
  while (ReadLinePiece(f, line, kCheckLineLimit)) {
    std::vector<std::string> words = FirstWords(line, 3);
    std::string defined;
    bool defines = false;
    if ((words[0] == "var" && words[2] == "none") || words[0] == "aggvar") {
      defined = words[1];
      defines = true;
    } else if (words[0] == "formulas") {
      inFormulas = true;
    } else if (words[0] == "endformulas") {
      inFormulas = false;
    } else if (inFormulas && words[0] == "channel") {
      // The word up to its first '=': "x=1" gives "x", and a word with no '=' stays whole.
      defined = words[1].substr(0, words[1].find('='));
      defines = true;
    }
    if (!defines) continue;
    if (seen.insert(defined).second) continue;
    if (message.empty()) message = "Duplicated vars: ";
    message += defined + " ";
  }
  return message.empty() ? 0 : -1;
}

// Null entries among the names are skipped.
void CInterpolPlugin::SetInputFiles(const char* const* names, int count) {
  inputFiles.clear();
  if (!names) return;
  for (int i = 0; i < count; ++i)
    if (names[i]) inputFiles.emplace_back(names[i]);
}

void CInterpolPlugin::SetInterface(const char* name) {
  taskFilePath.clear();
  if (!name) return;
  const InterfaceTable& table = ModuleInterfaceTable();
  int index = table.Find(name);
  // An unknown name leaves the path empty, so RunConversion falls back to LocateTaskFile.
  if (index >= 0) taskFilePath = table.paths[index];
}

// A setup failure returns 0 with the reason in message; otherwise the result of ProcessTaskFile is
// returned.
int CInterpolPlugin::RunConversion() {
  message.clear();
  if (outputFile.empty()) {
    message = "No defined name for output file";
    return 0;
  }
  if (inputFiles.empty()) {
    message = "No input file name(s)";
    return 0;
  }
  if (taskFilePath.empty() && LocateTaskFile(inputFiles, taskFilePath) != 0) {
    message = "Cannot locate task file";
    return 0;
  }
  CDataMapStorage store;
  if (CheckTaskFileVars(taskFilePath, message) != 0) return 0;
  // Opening for writing would truncate a file the run is about to read.
  message = OutputClash(outputFile, taskFilePath, inputFiles);
  if (!message.empty()) return 0;
  FILE* out = std::fopen(outputFile.c_str(), "w");
  if (!out) {
    message = "Cannot open output file. Please check path and name";
    return 0;
  }
  FileCloser closer{out};
  store.outputFile = out;
  store.xyzOutput = IsXyzOutput(outputFile);

  MessageCountMap messages;
  int recordsSaved = 0;
  std::vector<int> perFileCounts;
  int result = ProcessTaskFile(messages, recordsSaved, taskFilePath, store, StoreRecord,
                               perFileCounts, progressFunction, progressData, inputFiles, callbacks);
  // A chunked run has taken the output file and written the table itself.
  if (store.outputFile) recordsSaved = WriteOutputTable(messages, nullptr, store, out, 0);
  // The closer is released because out is closed below, where the fclose result is checked.
  closer.f = nullptr;
  struct stat written {};
  // Checked while the file is still open, so the removal below only ever deletes a regular file,
  // never a device.
  const bool regularFile = fstat(fileno(out), &written) == 0 && S_ISREG(written.st_mode);
  // A table that could not be completed on disk is no conversion to report alone.
  if (std::fclose(out) != 0 && !store.writeError) CountMessage(messages, kOutputWriteErrorMessage);
  store.outputFile = nullptr;
  // A failed run without a row would leave a header alone, which reads like an empty survey.
  if (result < 0 && recordsSaved == 0 && regularFile) std::remove(outputFile.c_str());

  AppendText(message, "RECORDS SAVED: %d\n", recordsSaved);
  for (const auto& entry : messages) AppendText(message, "%s count %d\n", entry.first.c_str(), entry.second);
  for (std::size_t i = 0; i < perFileCounts.size() && i < inputFiles.size(); ++i) {
    if (inputFiles[i].find_last_of("/\\") == std::string::npos) continue;
    PrintText(stderr, "File: %s added variables %d\n", FileBaseName(inputFiles[i]).c_str(),
              perFileCounts[i]);
  }
  // Statistics are added when the store asks for them or when no record was saved.
  if (store.reportCounts || recordsSaved == 0) {
    std::ostringstream statistics;
    store.PrintStatistics(statistics);
    message += "\n" + statistics.str();
  }
  message += store.GetMessage();
  return result;
}
