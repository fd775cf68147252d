// The plug-in object: one conversion job of the host (input and output names, the chosen task
// file, the progress callback) and the message the last run left.
#ifndef REGEXGRID_SHELL_CINTERPOLPLUGIN_H
#define REGEXGRID_SHELL_CINTERPOLPLUGIN_H

#include <string>
#include <vector>

#include "BuiltinFunctions.h"
#include "RegexgridInterface.h"

class CInterpolPlugin {
 public:
  CInterpolPlugin() = default;
  virtual ~CInterpolPlugin() = default;

  // Runs the job: 0 after success and after the early failures (the message tells which), -1
  // when the task-file interpreter failed (the table is still written then).
  int RunConversion();

  // The host's names, copied; null names are skipped.
  void SetInputFiles(const char* const* names, int count);
  // The task file of the first interface of that exact name; none leaves the path empty.
  void SetInterface(const char* name);

  void* progressData = nullptr;
  ProgressFunction progressFunction = nullptr;
  std::vector<std::string> inputFiles;
  std::string outputFile;
  std::string message;
  std::string taskFilePath;  // empty: the run takes the task file from the input files
  // The functions that function blocks may name.
  CallbackMap callbacks = CreateCallbackRegistry();
};

// Takes the first input file whose first line begins with "#TASKFILE" as the task file and
// removes it from the list: 0, or -1 when the list is empty or none qualifies.
int LocateTaskFile(std::vector<std::string>& inputFiles, std::string& taskFilePath);

// 0 when the task file opens and defines no variable twice; -1 with the reason in message.
int CheckTaskFileVars(const std::string& taskFilePath, std::string& message);

#endif
