#include "ProcessingDriver.h"

#include "BuiltinFunctions.h"
#include "CDataSequence.h"
#include "CParsedFile.h"
#include "ChunkProcessing.h"
#include "Formulas.h"
#include "NumberText.h"
#include "TextWords.h"

namespace {

// Sets a description up with the header's settings.
void Configure(CParsedFile& description, InterpreterSettings& settings) {
  description.SetTimeBias(settings.timeBiases, settings.defaultTimeBias);
  description.appendTime = settings.appendTime;
  description.ApplyScaleAndBias(settings.scaleBiases);
  if (settings.noChecksum) description.noChecksum = 1;
  if (description.ppsTransform) description.ppsTable = &settings.ppsTable;
}

// The names of the function blocks that a chunked run reads but does not run.
thread_local std::vector<std::string>* blocksNotRun = nullptr;

void NoteBlockNotRun(InternalCallback, std::string&, CDataMapStorage&, const std::string& blockName,
                     std::map<std::string, std::string>, std::vector<std::string>, std::vector<std::string>) {
  if (blocksNotRun) blocksNotRun->push_back(blockName);
}

}  // namespace

std::string BlockNotRunMessage(const std::string& blockName) {
  return "Function block \"" + blockName + "\" not run in chunk processing";
}

void InterpolateStore(CDataMapStorage& store, const InterpreterSettings& settings) {
  if (!settings.interpolate) return;
  store.InterpolateAll();
  for (const std::string& name : settings.continuousVariables) store.SetInterpolatedFlag(name, 0);
}

void TrimStoreLines(CDataMapStorage& store, const InterpreterSettings& settings) {
  if (!settings.interpolate || store.lineVariable.empty()) return;
  if (settings.simpleLineTrim) store.SimpleLineTrim(store.lineVariable);
  else store.LineTrim(store.lineVariable);
}

void PostProcessStore(CDataMapStorage& store, const InterpreterSettings& settings,
                      MessageCountMap& messages) {
  settings.mapFilters.ApplyMapFilters(store);
  InterpolateStore(store, settings);
  TrimStoreLines(store, settings);
  if (!store.evaluateOnDump) ComputeFormulas(store, messages);
}

int RegisterChunkFile(const std::string& inputFile, const CParsedFile& description, ChunkFileList& files) {
  // MatchFileName compiles nothing, but the interface of the description is not const.
  if (!const_cast<CParsedFile&>(description).MatchFileName(inputFile)) return 0;
  std::unique_ptr<CParsedFile> copy = description.Clone();
  copy->fileName = inputFile;
  files.push_back(std::move(copy));
  return 1;
}

void RunTaskBody(FILE* task, CDataMapStorage& store, InterpreterSettings& settings,
                 RecordCallback callback, const std::vector<std::string>& inputFiles,
                 std::vector<int>& perFileCounts, MessageCountMap& messages, int& recordsSaved,
                 ProgressFunction progress, void* progressData, const CallbackMap& callbacks) {
  const VariableFunctionMap functions = CreateVariableFunctionRegistry();
  store.roomForEveryVariable = settings.interpolate != 0;
  ChunkFileList chunkFiles;
  CDataSequence sequence;  // reused for every time-aligned file
  MessageCountMap parseErrors;
  // Input problems are counted too: a map program has no console, and an input that gave nothing
  // must not leave a summary that reads as a clean conversion. Merged after the formulas, which
  // empty the counts.
  auto countError = [&](const std::string& text) {
    PrintText(stderr, "Error %s\n", text.c_str());
    ++parseErrors["Error " + text];
  };
  // A file that only a PPS table block reads is described all the same.
  std::vector<bool> described = settings.ppsReadFiles;
  described.resize(inputFiles.size(), false);
  int descriptionNumber = 0;
  std::string line;
  while (ReadLinePiece(task, line, kBodyLineLimit, nullptr)) {
    std::string word = FirstWords(line, 1)[0];
    if (word.empty() || word[0] == '#') continue;
    if (word == "startcallbacks") break;
    if (word != "start") continue;

    ++descriptionNumber;
    std::vector<std::string> patternErrors;  // a pattern that does not compile is left out
    CParsedFile description(task, patternErrors);
    for (const std::string& error : patternErrors) {
      // The reader's text begins with "Error parsing ...".
      std::string text = FormatText("%s in description %d", error.c_str(), descriptionNumber);
      PrintText(stderr, "%s\n", text.c_str());
      ++parseErrors[text];
    }
    Configure(description, settings);
    for (std::size_t i = 0; i < inputFiles.size(); ++i) {
      if (description.MatchFileName(inputFiles[i])) described[i] = true;
      if (description.chunkProcessing != 0) {
        RegisterChunkFile(inputFiles[i], description, chunkFiles);
        std::map<std::string, std::string> formats;
        description.GetVariableFormats(formats);
        store.SetFormats(formats);
        continue;
      }
      std::string error;
      int before = store.addCount;
      if (description.alignTime != 0) {
        sequence.Clear();
        description.ParseDataFile(error, callback, &sequence, inputFiles[i], functions);
        sequence.SpreadAllTimes(description.alignTime);
        ReplaySequence(&store, nullptr, sequence, 0);
        sequence.Clear();
      } else {
        description.ParseDataFile(error, callback, &store, inputFiles[i], functions);
      }
      if (!error.empty()) countError(error);
      for (const auto& entry : description.functionFailures) parseErrors[entry.first] += entry.second;
      description.functionFailures.clear();
      perFileCounts[i] += store.addCount - before;
      std::map<std::string, std::string> formats;
      description.GetVariableFormats(formats);
      store.SetFormats(formats);
    }
  }

  for (std::size_t i = 0; i < inputFiles.size(); ++i) {
    if (described[i]) continue;
    countError("No file description matches file " + FileBaseName(inputFiles[i]));
  }

  if (!chunkFiles.empty()) {
    // Chunk mode writes the table chunk by chunk; the callbacks block is not run.
    RunChunkMode(store, settings, chunkFiles, functions, messages, parseErrors, recordsSaved, progress,
                 progressData);
    for (const auto& entry : settings.headerMessages) messages[entry.first] += entry.second;
    for (const auto& entry : parseErrors) messages[entry.first] += entry.second;
    // The callbacks block is read, not run: its columns would be missing without a word.
    std::vector<std::string> notRun;
    blocksNotRun = &notRun;
    std::string error;
    ReadCallbacksBlock(error, task, store, callbacks, NoteBlockNotRun);
    blocksNotRun = nullptr;
    for (const std::string& name : notRun) ++messages[BlockNotRunMessage(name)];
    return;
  }

  PostProcessStore(store, settings, messages);
  for (const auto& entry : settings.headerMessages) messages[entry.first] += entry.second;
  for (const auto& entry : parseErrors) messages[entry.first] += entry.second;

  std::string error;
  ReadCallbacksBlock(error, task, store, callbacks, RunFunctionBlock);
  if (!error.empty()) AppendStorageMessage(store, error);
}
