#include "ReadPPSTable.h"

#include <memory>

#include "BuiltinFunctions.h"
#include "CDataSequence.h"
#include "CPPSDataStorage.h"
#include "CParsedFile.h"
#include "NumberText.h"
#include "TextWords.h"

namespace {

// Line limits of the block's own header and of its body.
constexpr std::size_t kPPSHeaderLineLimit = 2045;
constexpr std::size_t kPPSBodyLineLimit = 1021;

// The block's reasons to fail are listed without a count, as the summary shows them.
void NoteFailure(MessageCountMap& messages, const char* text) { messages.emplace(text, 0); }

// Reads one input file with a description into the pulse store, segment after segment when the
// description reads in chunks.
void ReadPulseFile(CParsedFile& description, const std::string& name, CPPSDataStorage& pulses,
                   CDataSequence& sequence, RecordCallback callback,
                   const VariableFunctionMap& functions, MessageCountMap& messages,
                   ProgressFunction progress, void* progressData) {
  // A chunk-reading description keeps the file it reads: each input gets a copy of its own, or
  // every later input would resume the first one.
  std::unique_ptr<CParsedFile> copy;
  CParsedFile* reader = &description;
  if (description.chunkProcessing != 0) {
    copy = description.Clone();
    copy->fileName = name;
    reader = copy.get();
  }
  for (int segment = 0;;) {
    std::string error;
    if (reader->alignTime != 0) {
      // Each segment is spread on its own, from no earlier time.
      sequence.Clear();
      reader->ParseDataFile(error, callback, &sequence, name, functions);
      sequence.SpreadAllTimes(reader->alignTime);
      ReplaySequence(&pulses, nullptr, sequence, 0);
      sequence.Clear();
    } else {
      reader->ParseDataFile(error, callback, &pulses, name, functions);
    }
    if (!error.empty()) {
      PrintText(stderr, "Error %s\n", error.c_str());
      // Counted too: an unread pulse file leaves the clocks unaligned without another sign.
      CountMessage(messages, "Error " + error);
    }
    for (const auto& entry : reader->functionFailures) messages[entry.first] += entry.second;
    reader->functionFailures.clear();

    if (reader->chunkProcessing == 0 || !reader->dataFile || std::feof(reader->dataFile) ||
        reader->ReadingLimitReached())
      return;
    ++segment;
    if (progress) progress(progressData, 0, FormatText("PPS processing: Data segment %d", segment).c_str());
    PrintText(stderr, "Chunk processing %d %s %d\n", segment, name.c_str(),
              static_cast<int>(reader->chunkProcessing));
    std::fflush(stderr);
  }
}

}  // namespace

int ReadPPSTable(MessageCountMap& messages, RecordCallback callback, FILE* task,
                 PPSTimeTable& table, int noChecksum, ProgressFunction progress,
                 void* progressData, const std::vector<std::string>& inputFiles, double appendTime,
                 double defaultTimeBias, TimeBiasMap timeBiases, std::vector<bool>* readFiles) {
  table.clear();
  CPPSDataStorage pulses;
  const VariableFunctionMap functions = CreateVariableFunctionRegistry();
  CDataSequence sequence;
  double window = 0.9;
  std::string ppsVariable;
  std::string ppsValue;
  std::string timeVariable;

  bool failed = false;
  bool headerEnded = false;
  std::string line;
  while (ReadLinePiece(task, line, kPPSHeaderLineLimit, nullptr)) {
    std::vector<std::string> words = FirstWords(line, 2);
    const std::string& keyword = words[0];
    if (keyword.empty() || keyword[0] == '#') continue;
    if (keyword == "end") {
      headerEnded = true;
      break;
    }
    if (keyword == "endppstable") {
      NoteFailure(messages, "PPS table description does not have \"start\" keyword");
      failed = true;
    } else if (keyword == "ppsvar") {
      ppsVariable = words[1];
    } else if (keyword == "timevar") {
      timeVariable = words[1];
    } else if (keyword == "ppsvalue") {
      ppsValue = words[1];
    } else if (keyword == "ppstimediff") {
      window = TextToDouble(words[1].c_str());
    }
  }
  if (!headerEnded) {
    NoteFailure(messages, "PPS table unexpected EOF");
    failed = true;
  }
  if (ppsVariable.empty()) {
    NoteFailure(messages, "PPS variable is empty");
    failed = true;
  }
  if (timeVariable.empty()) {
    NoteFailure(messages, "PPS TIME variable is empty");
    failed = true;
  }
  if (failed) return -1;
  pulses.SetPPSParameters(ppsVariable, ppsValue, timeVariable, window);

  int descriptionNumber = 0;
  bool closed = false;
  while (ReadLinePiece(task, line, kPPSBodyLineLimit, nullptr)) {
    const std::string word = FirstWords(line, 1)[0];
    if (word == "endppstable") {
      closed = true;
      break;
    }
    if (word != "start") continue;
    ++descriptionNumber;
    std::vector<std::string> patternErrors;  // such a pattern is left out, and the run goes on
    CParsedFile description(task, patternErrors);
    for (const std::string& error : patternErrors) {
      const std::string text =
          FormatText("%s in PPS table description %d", error.c_str(), descriptionNumber);
      PrintText(stderr, "%s\n", text.c_str());
      CountMessage(messages, text);
    }
    description.SetTimeBias(timeBiases, defaultTimeBias);
    description.appendTime = appendTime;
    if (noChecksum) description.noChecksum = 1;
    for (std::size_t i = 0; i < inputFiles.size(); ++i) {
      if (!description.MatchFileName(inputFiles[i])) continue;
      if (readFiles && i < readFiles->size()) (*readFiles)[i] = true;
      ReadPulseFile(description, inputFiles[i], pulses, sequence, callback, functions, messages,
                    progress, progressData);
    }
  }
  // The rest of the task file went into the table's descriptions: the run cannot go on.
  if (!closed) {
    CountMessage(messages, "Task file ends inside the PPS table: no \"endppstable\" line");
    return -1;
  }
  pulses.BuildPPSTable(table);
  return 0;
}
