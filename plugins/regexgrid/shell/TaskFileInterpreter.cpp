/*
 * Reads a task file in one pass over one stream. ProcessTaskFile opens it, and ReadTaskHeader
 * reads header keywords up to "end" into the store and an InterpreterSettings, descending into
 * formulas, map filter and PPS table blocks as it meets them. RunTaskBody then reads on from where
 * the header stopped, and ReadCallbacksBlock hands each complete function block to a runner.
 * Header problems are counted in settings.headerMessages, which ProcessTaskFile copies into the
 * caller's messages when the header fails.
 */
#include "TaskFileInterpreter.h"

#include <cstring>

#include "MapFiltersBlock.h"
#include "NumberText.h"
#include "ProcessingDriver.h"
#include "ReadPPSTable.h"
#include "SurveyTime.h"
#include "TextWords.h"

namespace {

// A word of a header line holds at most this many characters.
constexpr std::size_t kWordLimit = 1023;

// Reads one line (or piece) and gives it twice: without its line end, and as read, with the
// line end the header keeps for the texts it takes from the rest of a line.
bool ReadRawLine(FILE* f, std::size_t limit, std::string& piece, std::string& raw) {
  bool ended = false;
  if (!ReadLinePiece(f, piece, limit, &ended)) return false;
  raw = piece;
  // The '\n' is added only when ReadLinePiece reported a line end and the stream is not yet at end
  // of file.
  if (ended && !std::feof(f)) raw += '\n';
  return true;
}

// The rest of the line after the first occurrence of the keyword, with leading blanks and any line
// end, or empty when the keyword is absent. For the raw line formula x=1 it gives " x=1" followed
// by the line end.
std::string TextAfter(const std::string& line, const char* keyword) {
  std::size_t at = line.find(keyword);
  return at == std::string::npos ? std::string() : line.substr(at + std::strlen(keyword));
}

// The summary's account of a task file that ends before the block it opened is closed.
int EndsInside(InterpreterSettings& settings, const char* block, const char* closing) {
  // The -1 lets a header reader return this call directly.
  CountMessage(settings.headerMessages,
               FormatText("Task file ends inside %s: no \"%s\" line", block, closing));
  return -1;
}

// Only a text that ReadNumber accepts and that is above zero is taken. "0", "-5" or "abc" leave
// chunkDuration unchanged and add a counted message.
void ReadChunkDuration(const std::string& value, InterpreterSettings& settings) {
  double seconds = 0.0;
  // A duration that is not a positive number would let no chunk end: keep the default.
  if (ReadNumber(value.c_str(), &seconds) && seconds > 0.0) {
    settings.chunkDuration = seconds;
    return;
  }
  CountMessage(settings.headerMessages,
               "Cannot use chunkduration \"" + value + "\": 100 seconds used");
}

}  // namespace

void AppendStorageMessage(CDataMapStorage& store, const std::string& text) {
  store.message += text;
  store.message += '\n';
}

// A line whose first word is not "channel" goes to the formula prelude as given. For channel
// speed=a+b, the text after the keyword is " speed=a+b"; blanking the '=' gives " speed a+b", so
// the name is "speed" and the expression is "a+b". A channel line without '=' adds nothing.
void ReadFormulaLine(const std::string& text, CDataMapStorage& store) {
  const char* p = text.c_str();
  std::string first;
  if (!ScanWord(p, first) || first[0] == '#') return;
  if (first != "channel") {
    store.AppendFormulaPrelude(text);
    return;
  }
  std::size_t afterWord = static_cast<std::size_t>(p - text.c_str());
  std::size_t equals = text.find('=', afterWord);
  if (equals == std::string::npos) return;
  // The '=' reads as a blank, so "speed=a+b" and "speed = a+b" name the same result.
  std::string words = text.substr(afterWord);
  words[equals - afterWord] = ' ';
  const char* q = words.c_str();
  std::string name;
  ScanWord(q, name);
  store.AddFormula(name, text.substr(equals + 1));
}

// Reads a formulas block: 1 at its endformulas line, -1 when the file ends first.
int ReadFormulasBlock(CDataMapStorage& store, FILE* task) {
  std::string line;
  while (ReadLinePiece(task, line, kHeaderLineLimit, nullptr)) {
    std::size_t cr = line.rfind('\r');
    // A trailing carriage return is dropped so that neither the keyword nor the expression carries
    // it.
    if (cr != std::string::npos && cr + 1 == line.size()) line.erase(cr);
    std::string first = FirstWords(line, 1)[0];
    if (first.empty() || first[0] == '#') continue;
    if (first == "endformulas") return 1;
    // Other lines join the prelude with a line end put back, so that prelude lines stay apart.
    if (first == "channel") ReadFormulaLine(line, store);
    else store.AppendFormulaPrelude(line + "\n");
  }
  return -1;
}

// The value words start at index 2, after the keyword and the variable, and a '#' ends the line.
// One word is seconds, two are a date and time for TextToSeconds, three are that time plus a
// seconds offset, and none gives 0. For timebias gps 1.5 the count is 1 and the bias is 1.5.
double ParseTimeBias(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::vector<std::string> words = FirstWords(text, 5);
  int count = 0;
  while (count < 3 && !words[2 + count].empty()) ++count;
  if (count == 2) return TextToSeconds(words[2], words[3]);
  if (count == 3) return TextToSeconds(words[2], words[3]) + TextToDouble(words[4].c_str());
  return count == 1 ? TextToDouble(words[2].c_str()) : 0.0;
}

// Empties the store, then reads keyword lines until "end". The result is 0 only when the header
// ended and the file goes on; a read error, an early end or a failed block or PPS table gives -1.
int ReadTaskHeader(FILE* task, CDataMapStorage& store, InterpreterSettings& settings,
                   ProgressFunction progress, void* progressData,
                   const std::vector<std::string>& inputFiles, RecordCallback callback) {
  store.Clear();
  std::string line;
  std::string raw;
  bool ended = false;
  while (ReadRawLine(task, kHeaderLineLimit, line, raw)) {
    std::vector<std::string> words = FirstWords(line, 4);
    // Longer words are cut before any keyword is compared, so a keyword is recognised only if it
    // fits in kWordLimit characters.
    for (std::string& word : words)
      if (word.size() > kWordLimit) word.resize(kWordLimit);
    const std::string& keyword = words[0];
    const std::string& value = words[1];
    if (keyword.empty() || keyword[0] == '#') continue;
    if (keyword == "end") {
      ended = true;
      break;
    }
    if (keyword == "line") {
      store.lineVariable = value;
    } else if (keyword == "format") {
      store.numberFormat = value;
    } else if (keyword == "mainvar") {
      store.mainVariable = value;
    } else if (keyword == "output") {
      store.outputMode = value;
    } else if (keyword == "show_interval") {
      store.showInterval = value;
    } else if (keyword == "basedate") {
      store.baseDate = TextToSeconds(words[1], words[2]);
    } else if (keyword == "output_time_shift") {
      store.SetOutputTimeShift(value);
    } else if (keyword == "nochecksum") {
      settings.noChecksum = 1;
    } else if (keyword == "interpolate") {
      // Only the word false switches interpolation off; any other value leaves the setting as it
      // is.
      if (value == "false") settings.interpolate = 0;
    } else if (keyword == "timebias") {
      double bias = ParseTimeBias(raw);
      // ALL sets the default bias, and any other word sets that variable's own bias; a later line
      // for the same name replaces an earlier one.
      if (value == "ALL") settings.defaultTimeBias = bias;
      else settings.timeBiases[value] = bias;
    } else if (keyword == "scaleandbias") {
      // The entry is reset first, so a repeated line keeps nothing of an earlier one, and a
      // missing scale or bias word leaves VariableDescription's own value.
      VariableDescription& entry = settings.scaleBiases[value];
      entry = VariableDescription();
      if (!words[2].empty()) entry.scale = TextToDouble(words[2].c_str());
      if (!words[3].empty()) entry.bias = TextToDouble(words[3].c_str());
    } else if (keyword == "appendtime") {
      settings.appendTime = TextToDouble(value.c_str());
    } else if (keyword == "formula") {
      // The raw text keeps its line end, which a non-channel formula line carries into the
      // prelude.
      ReadFormulaLine(TextAfter(raw, "formula"), store);
    } else if (keyword == "formulas") {
      if (ReadFormulasBlock(store, task) < 0)
        return EndsInside(settings, "the \"formulas\" block", "endformulas");
    } else if (keyword == "mapfilter") {
      settings.mapFilters.AddMapFilterLine(TextAfter(raw, "mapfilter"));
    } else if (keyword == "mapfilters") {
      if (ReadMapFiltersBlock(settings.mapFilters, task) < 0)
        return EndsInside(settings, "the \"mapfilters\" block", "endmapfilters");
    } else if (keyword == "evaluateondump") {
      store.evaluateOnDump = 1;
    } else if (keyword == "simplelinetrim") {
      settings.simpleLineTrim = 1;
    } else if (keyword == "continuous") {
      // continuous ALL sets the simple line trim; any other word lists one variable whose
      // interpolated flag is cleared after interpolation.
      if (value == "ALL") settings.simpleLineTrim = 1;
      else settings.continuousVariables.push_back(value);
    } else if (keyword == "reportcounts") {
      settings.reportCounts = 1;
    } else if (keyword == "startppstable") {
      if (progress) progress(progressData, 0, "Creating PPS table...");
      // Sized before the read, since ReadPPSTable marks only indexes below the vector's size.
      settings.ppsReadFiles.resize(inputFiles.size(), false);
      // The table is read with the settings met so far, so a timebias, appendtime or nochecksum
      // line after this block does not reach it; the reasons for any failure are already in
      // headerMessages.
      if (ReadPPSTable(settings.headerMessages, callback, task, settings.ppsTable,
                       settings.noChecksum, progress, progressData, inputFiles,
                       settings.appendTime, settings.defaultTimeBias, settings.timeBiases,
                       &settings.ppsReadFiles) < 0)
        return -1;
    } else if (keyword == "roundoff") {
      store.roundOff = TextToDouble(value.c_str());
    } else if (keyword == "chunkduration") {
      ReadChunkDuration(value, settings);
    }
  }
  // A read error (a folder given as the task file) ends the header as the end of the file does.
  if (std::ferror(task)) return -1;
  // Tested before the next check, so that an "end" line that is the file's last gives this message
  // rather than the unclosed-header one.
  if (std::feof(task) && ended) {
    CountMessage(settings.headerMessages, "Task file has no body after the \"end\" line of its header");
    return -1;
  }
  if (std::feof(task)) return EndsInside(settings, "its header", "end");
  return 0;
}

// Splits a function-block line into up to three parts, each cleared first. Without a quote these
// are its first three words. With one, they are the first word, the quoted text with its blanks,
// and the first word after the closing quote; with no closing quote, they are the first word and
// the two words after the opening quote. For fmt "a b" x it gives fmt, a b and x.
void SplitFunctionLine(const std::string& line, std::string& first, std::string& second,
                       std::string& third) {
  first.clear();
  second.clear();
  third.clear();
  std::size_t open = line.find('"');
  if (open == std::string::npos) {
    std::vector<std::string> words = FirstWords(line, 3);
    first = words[0];
    second = words[1];
    third = words[2];
    return;
  }
  first = FirstWords(line, 1)[0];
  std::size_t close = line.find('"', open + 1);
  if (close != std::string::npos) {
    second = line.substr(open + 1, close - open - 1);
    third = FirstWords(line.substr(close + 1), 1)[0];
  } else {
    std::vector<std::string> words = FirstWords(line.substr(open + 1), 2);
    second = words[0];
    third = words[1];
  }
}

// Reads function blocks until endcallbacks or the end of the file, and always returns 0. A block
// starts at a line whose first word names a callback; other lines are skipped.
int ReadCallbacksBlock(std::string& errorText, FILE* task, CDataMapStorage& store,
                       const CallbackMap& callbacks, FunctionBlockRunner runner) {
  std::string line;
  bool earlierBlockFailed = false;
  while (ReadLinePiece(task, line, kBodyLineLimit, nullptr)) {
    std::string word = FirstWords(line, 1)[0];
    if (word.empty() || word[0] == '#') continue;
    if (word == "endcallbacks") break;
    auto callback = callbacks.find(word);
    if (callback == callbacks.end()) continue;

    std::map<std::string, std::string> parameters;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::map<std::string, std::string> formats;
    bool complete = false;
    while (ReadLinePiece(task, line, kBodyLineLimit, nullptr)) {
      std::string first, second, third;
      SplitFunctionLine(line, first, second, third);
      if (first.empty() || first[0] == '#') continue;
      if (first == "invar") {
        inputs.push_back(second);
      } else if (first == "outvar") {
        outputs.push_back(second);
        // The third word is the output's format, and emplace keeps the first format given for a
        // name.
        if (!third.empty()) formats.emplace(second, third);
      } else if (first == "endfunction") {
        complete = true;
        break;
      } else {
        // Any other first word is a parameter, and a repeated name keeps its first value.
        parameters.emplace(first, second);
      }
    }
    if (!complete) break;  // a block cut off by the end of the file is not run
    // The map program shows no standard error: an earlier block's failure goes to the summary
    // too, and the caller appends the last one.
    if (earlierBlockFailed) AppendStorageMessage(store, errorText);
    // Cleared only after the previous block's text went to store.message, so on return errorText
    // holds only the last run block's error.
    errorText.clear();
    if (!formats.empty()) store.SetFormats(formats);
    // Without a runner the block is read but not run.
    if (runner) runner(callback->second, errorText, store, callback->first, parameters, inputs, outputs);
    earlierBlockFailed = !errorText.empty();
    if (earlierBlockFailed) PrintText(stderr, "Error %s\n", errorText.c_str());
  }
  return 0;
}

// Returns -1 when the file cannot be opened or the header fails, and 0 otherwise. perFileCounts is
// emptied first and sized to the inputs only after the header succeeds, so a failure leaves it
// empty.
int ProcessTaskFile(MessageCountMap& messages, int& recordsSaved, const std::string& taskPath,
                    CDataMapStorage& store, RecordCallback callback, std::vector<int>& perFileCounts,
                    ProgressFunction progress, void* progressData,
                    std::vector<std::string> inputFiles, const CallbackMap& callbacks) {
  perFileCounts.clear();
  FILE* task = std::fopen(taskPath.c_str(), "r");
  if (!task) return -1;
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{task};

  InterpreterSettings settings;
  if (ReadTaskHeader(task, store, settings, progress, progressData, inputFiles, callback) != 0) {
    // The reasons a header block failed are the summary's only account of the run.
    for (const auto& entry : settings.headerMessages) messages[entry.first] += entry.second;
    return -1;
  }
  perFileCounts.assign(inputFiles.size(), 0);
  // The body adds to each file's count the rise of addCount while that file is parsed.
  store.addCount = 0;
  store.reportCounts = settings.reportCounts;
  RunTaskBody(task, store, settings, callback, inputFiles, perFileCounts, messages, recordsSaved,
              progress, progressData, callbacks);
  return 0;
}
