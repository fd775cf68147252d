/*
 * Turns one "start" block of a task file into a file description and reads data files with it.
 * ReadBlock collects the keyword settings, the file-name and data patterns, and the "var",
 * "aggvar" and "negate" lines, while SetTimeBias and ApplyScaleAndBias adjust the variables. Each
 * ParseDataFile call first ties every variable to the capture slot that has its own name. Then,
 * line by line, it matches all data patterns, tests the checksum, builds the line time, fills,
 * adds and negates the values, and emits records through the callback. In chunk processing the
 * open file, reading_ and the line name stay on the object between calls, and Clone gives each
 * input file its own copy.
 */
#include "CParsedFile.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "CDataMapStorage.h"
#include "NumberText.h"
#include "PatternMatching.h"
#include "SurveyTime.h"
#include "TextWords.h"

namespace {

// The whole "aggvar" line is split, so tokens[0] is the keyword itself and the name is tokens[1].
const char* const kAggvarDelimiters = "\t, ";

// Truncation toward zero that saturates at the int range (NaN gives 0).
int SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// The sum is taken in long long, so it cannot overflow: INT_MAX + 1 gives INT_MAX and INT_MIN - 1
// gives INT_MIN.
int SaturatingAdd(int a, int b) {
  long long sum = static_cast<long long>(a) + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

// The checksum field as strtol with base 16 reads it (white space, sign, optional 0x prefix).
long long HexValue(const std::string& text) {
  const char* p = text.c_str();
  while (IsWordSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The prefix is skipped only when a hex digit follows it: "0xg" reads the '0' and stops at 'x',
  // giving 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
    p += 2;
  long long value = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
    int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10);
    // Once the value is clamped to LLONG_MAX, every further digit keeps it there.
    if (value < (LLONG_MAX - digit) / 16) value = value * 16 + digit;
    else value = LLONG_MAX;
  }
  return negative ? -value : value;
}

// Closes a data file opened for one call on every way out.
struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

}  // namespace

// Used only by Clone, which fills the copy itself.
CParsedFile::CParsedFile() : dataFile(nullptr), ppsTable(nullptr) { Reset(); }

// Reset runs first so that every field has its default, and a null task file leaves an empty
// description.
CParsedFile::CParsedFile(FILE* taskFile, std::vector<std::string>& errors)
    : dataFile(nullptr), ppsTable(nullptr) {
  Reset();
  errors.clear();
  if (taskFile) ReadBlock(taskFile, errors);
}

CParsedFile::~CParsedFile() { CloseDataFile(); }

void CParsedFile::CloseDataFile() {
  if (dataFile) std::fclose(dataFile);
  dataFile = nullptr;
}

// Closes an open data file and forgets the PPS table pointer, which is not owned and so is not
// freed.
void CParsedFile::Reset() {
  filePatterns.clear();
  variables.clear();
  signRules.clear();
  dataPatterns.clear();
  filePatternTexts.clear();
  dataPatternTexts.clear();
  maxRead = 0;
  skipLines = 0;
  totalLines = 0;
  commentChar.clear();
  checksumRequired = 0;
  noChecksum = 0;
  chunkProcessing = 0;
  CloseDataFile();
  fileName.clear();
  defaultTimeBias = 0.0;
  timeBiases.clear();
  appendTime = 0.0;
  alignTime = 0;
  ppsTransform = 0;
  ppsTable = nullptr;
  completed = 0;
  indexPass = 0;
  lastIndexTime = 0.0;
  functionFailures.clear();
  indexedNames.clear();
  reading_ = ReadingState();
  lineNameKnown_ = false;
  hasLineName_ = false;
  lineName_.clear();
  wholeFileLastRecordTime_ = -1.0;
}

// Blank lines, lines whose first word starts with '#' and unknown keywords are passed over. A
// numeric keyword whose value does not convert leaves its field unchanged.
void CParsedFile::ReadBlock(FILE* taskFile, std::vector<std::string>& errors) {
  std::string line;
  bool ended = false;
  while (ReadLinePiece(taskFile, line, kKeywordLineLimit, &ended)) {
    const char* p = line.c_str();
    std::string keyword;
    if (!ScanWord(p, keyword) || keyword[0] == '#') continue;
    // Without an "end" line the block runs to the end of the file.
    if (keyword == "end") break;
    const char* value = p;
    int number = 0;
    if (keyword == "maxread") {
      if (ScanInt(value, number)) maxRead = number;
    } else if (keyword == "skiplines") {
      if (ScanInt(value, number)) skipLines = number;
    } else if (keyword == "total_lines") {
      if (ScanInt(value, number)) totalLines = number;
    } else if (keyword == "aligntime") {
      if (ScanInt(value, number)) alignTime = number;
    } else if (keyword == "chunkprocessing") {
      if (ScanInt(value, number)) chunkProcessing = number;
    } else if (keyword == "commentchar") {
      std::string word;
      if (ScanWord(value, word)) commentChar = word;
    } else if (keyword == "ppstimetranform") {
      ppsTransform = 1;
    } else if (keyword == "filepattern") {
      // The pattern is the raw text after the first occurrence of the keyword, so it keeps
      // whatever follows the keyword on the line.
      std::string text = line.substr(line.find("filepattern") + std::strlen("filepattern"));
      CutAtLastLineEnd(text);
      std::string reason;
      std::unique_ptr<CRegexPattern> pattern = CRegexPattern::Compile(text, true, &reason);
      if (pattern) {
        filePatterns.push_back(std::move(pattern));
        filePatternTexts.push_back(text);
      } else {
        errors.push_back("Error parsing file name regexp: " + text + " (" + reason + ")");
      }
    } else if (keyword == "regexp") {
      // The "regexp" block takes the following lines of the task file, so the loop resumes after
      // its closing line.
      ReadRegexpBlock(taskFile, errors);
    } else if (keyword == "var") {
      ReadVarLine(value);
    } else if (keyword == "negate") {
      ReadNegateLine(value);
    } else if (keyword == "aggvar") {
      // The line end takes part: after a blank it becomes an empty last input group.
      std::string whole = line;
      if (ended && !std::feof(taskFile)) whole += '\n';
      ReadAggvarLine(whole);
    }
  }
}

// The block's lines are joined without separators into one pattern. Blank lines and lines whose
// first word starts with '#' are left out, and the file's end also ends the block.
void CParsedFile::ReadRegexpBlock(FILE* taskFile, std::vector<std::string>& errors) {
  std::string pattern;
  std::string line;
  while (ReadLinePiece(taskFile, line, kPatternLineLimit, nullptr)) {
    // This test runs before the comment test, so any line holding "regexpend", a comment line too,
    // closes the block.
    if (line.find("regexpend") != std::string::npos) break;
    const char* p = line.c_str();
    std::string word;
    if (!ScanWord(p, word) || word[0] == '#') continue;
    // The flag stays set even when the joined pattern then fails to compile.
    if (line.find("stringforchecksum") != std::string::npos) checksumRequired = 1;
    CutAtLastLineEnd(line);
    pattern += line;
  }
  std::string reason;
  std::unique_ptr<CRegexPattern> compiled = CRegexPattern::Compile(pattern, false, &reason);
  if (!compiled) {
    errors.push_back("Error parsing data regexp: " + pattern + " (" + reason + ")");
    return;
  }
  dataPatterns.push_back(std::move(compiled));
  dataPatternTexts.push_back(pattern);
}

void CParsedFile::ReadVarLine(const std::string& afterKeyword) {
  const char* p = afterKeyword.c_str();
  std::string name;
  if (!ScanWord(p, name)) return;
  VariableDescription v;
  // As "%s%s%d%lf%lf%d%s": the first field that does not convert ends the reading.
  std::string word;
  if (ScanWord(p, word)) {
    v.source = word == "none" ? std::string() : word;
    if (ScanInt(p, v.type) && ScanDouble(p, v.scale) && ScanDouble(p, v.bias) &&
        ScanInt(p, v.encoding) && ScanWord(p, word))
      v.outputFormat = word;
  }
  // variables is a std::map, so a second "var" or "aggvar" of the same name leaves the first
  // definition in place.
  variables.emplace(name, std::move(v));
}

void CParsedFile::ReadNegateLine(const std::string& afterKeyword) {
  const char* p = afterKeyword.c_str();
  std::string group;
  NegateRule rule;
  if (!ScanWord(p, group) || !ScanWord(p, rule.variable) || !ScanWord(p, rule.text)) return;
  signRules.emplace(group, std::move(rule));
}

void CParsedFile::ReadAggvarLine(const std::string& line) {
  std::vector<std::string> tokens;
  Tokenize(line, kAggvarDelimiters, tokens);
  // The keyword, the name, the source, the function and the format are required; every token after
  // them is an input group.
  if (tokens.size() < 5) return;
  VariableDescription v;
  v.source = tokens[2] == "none" ? std::string() : tokens[2];
  v.functionName = tokens[3];
  v.outputFormat = tokens[4];
  v.inputGroups.assign(tokens.begin() + 5, tokens.end());
  variables.emplace(tokens[1], std::move(v));
}

void CParsedFile::SetTimeBias(TimeBiasMap biases, double defaultBias) {
  timeBiases = std::move(biases);
  defaultTimeBias = defaultBias;
}

// Names missing from variables are skipped. Scale 2 and bias 1, with a map entry of scale 3 and
// bias 0.5, become scale 6 and bias 1.5.
void CParsedFile::ApplyScaleAndBias(ScaleBiasMap scaleBias) {
  for (const auto& entry : scaleBias) {
    auto it = variables.find(entry.first);
    if (it == variables.end()) continue;
    it->second.scale *= entry.second.scale;
    it->second.bias += entry.second.bias;
  }
}

// Patterns are held by unique_ptr, so the copy compiles them again from their texts, and one that
// fails now is dropped without a message. The file name, the open file, the reading state,
// completed, the index results and the failure counts start from Reset. The copy shares the same
// PPS table pointer.
std::unique_ptr<CParsedFile> CParsedFile::Clone() const {
  std::unique_ptr<CParsedFile> copy(new CParsedFile);
  copy->variables = variables;
  copy->signRules = signRules;
  copy->maxRead = maxRead;
  copy->skipLines = skipLines;
  copy->totalLines = totalLines;
  copy->commentChar = commentChar;
  copy->defaultTimeBias = defaultTimeBias;
  copy->timeBiases = timeBiases;
  copy->appendTime = appendTime;
  copy->checksumRequired = checksumRequired;
  copy->noChecksum = noChecksum;
  copy->alignTime = alignTime;
  copy->chunkProcessing = chunkProcessing;
  copy->ppsTransform = ppsTransform;
  copy->ppsTable = ppsTable;
  copy->filePatternTexts = filePatternTexts;
  copy->dataPatternTexts = dataPatternTexts;
  for (const std::string& text : filePatternTexts) {
    std::unique_ptr<CRegexPattern> pattern = CRegexPattern::Compile(text, true);
    if (pattern) copy->filePatterns.push_back(std::move(pattern));
  }
  for (const std::string& text : dataPatternTexts) {
    std::unique_ptr<CRegexPattern> pattern = CRegexPattern::Compile(text, false);
    if (pattern) copy->dataPatterns.push_back(std::move(pattern));
  }
  return copy;
}

int CParsedFile::MatchFileName(const std::string& name) {
  if (filePatterns.empty()) return 1;
  std::string base = FileBaseName(name);
  for (auto& pattern : filePatterns) {
    int entrySize = 0;
    int nameCount = 0;
    // A pattern whose name table cannot be read is treated as not matching.
    if (GetNameTableInfo(*pattern, entrySize, nameCount) != 0) continue;
    CaptureMap scratch;
    int start = 0;
    int end = 0;
    // MatchLine returns 0 on a match, and the first matching pattern decides.
    if (MatchLine(*pattern, base.c_str(), static_cast<int>(base.size()), scratch, start, end) == 0)
      return 1;
  }
  return 0;
}

void CParsedFile::GetVariableFormats(std::map<std::string, std::string>& formats) const {
  formats.clear();
  for (const auto& entry : variables) formats[entry.first] = entry.second.outputFormat;
}

double FieldToNumber(const std::string& field, int encoding) {
  if (encoding == kOffsetBcdEncoding) return DecodeOffsetBcd(field);
  return TextToDouble(field.c_str());
}

// For example, the bytes 0x34 0x45 are read from the end: 0x45 - 0x33 = 0x12 gives 12, then 0x34 -
// 0x33 = 1 is weighted 100, so the result is 112.
int DecodeOffsetBcd(const std::string& field) {
  // Summed in double: exact while the value fits an int, and no overflow for long fields, which
  // saturate below.
  double result = 0.0;
  double multiplier = 1.0;
  for (std::size_t i = field.size(); i-- > 0;) {
    int c = static_cast<unsigned char>(field[i]) - 0x33;
    int digits = (c & 0x0F) + (c >> 4) * 10;  // arithmetic shift: 0x32 gives 5
    result += digits * multiplier;
    // The multiplier is capped so that it never becomes infinite, since a zero digit times
    // infinity would give NaN.
    if (multiplier < 1e280) multiplier *= 100.0;
  }
  if (result >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (result <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(result);
}

// The name and value arrays point into captures and inputGroups, so they are valid only during
// this call. The value fields go in, so the function sees the variable's last value. The text and
// the message are always overwritten, and both come out empty when the function writes nothing.
int EvaluateInternalFunction(InternalVariableFunction function, const CaptureMap& captures,
                             const std::vector<std::string>& inputGroups, std::string& message,
                             VariableDescription& variable) {
  std::vector<const char*> names;
  std::vector<const char*> values;
  captures.ForEach([&](const std::string& name, const std::string& bytes) {
    names.push_back(name.c_str());
    values.push_back(bytes.c_str());  // a capture ends at its first zero byte
  });
  std::vector<const char*> inputs;
  for (const std::string& group : inputGroups) inputs.push_back(group.c_str());

  constexpr int kBufferSize = 1024;
  char text[kBufferSize] = {0};
  char messageBuffer[kBufferSize] = {0};
  int type = variable.value.type;
  int interpolated = variable.value.interpolated;
  double number = variable.value.number;
  int integer = variable.value.integer;
  int result = function(names.data(), values.data(), static_cast<int>(names.size()), inputs.data(),
                        static_cast<int>(inputs.size()), &type, &interpolated, &number, &integer,
                        text, kBufferSize, messageBuffer, kBufferSize);
  // A function that filled a buffer to the end still leaves a terminated text.
  text[kBufferSize - 1] = 0;
  messageBuffer[kBufferSize - 1] = 0;
  variable.value.type = type;
  variable.value.interpolated = interpolated;
  variable.value.number = number;
  variable.value.integer = integer;
  variable.value.text = text;
  message = messageBuffer;
  return result;
}

int CParsedFile::ParseDataFile(std::string& errorText, RecordCallback callback,
                               CStorageBase* target, std::string name,
                               const VariableFunctionMap& functions) {
  // completed is not set here, and a completed object returns 0 without reading.
  if (completed) return 0;
  if (variables.empty()) {
    errorText = "No variables defined!";
    return -1;
  }
  if (dataPatterns.empty()) {
    errorText = "No name counts found!";
    return -1;
  }

  const std::string base = FileBaseName(name);
  std::string lineName;
  bool haveLineName = false;
  // Resuming means a chunk-processing object whose file is already named, either by the caller of
  // Clone or by an earlier call.
  const bool resuming = chunkProcessing != 0 && !fileName.empty();
  // The first file pattern that matches wins, and its "linename" group, when present, gives the
  // line name.
  auto matchName = [&](const std::string& nameToMatch) {
    const std::string matchBase = FileBaseName(nameToMatch);
    for (auto& pattern : filePatterns) {
      CaptureMap names;
      int start = 0;
      int end = 0;
      if (MatchLine(*pattern, matchBase.c_str(), static_cast<int>(matchBase.size()), names, start, end) != 0)
        continue;
      if (const std::string* captured = names.Find("linename")) {
        lineName = *captured;
        haveLineName = true;
      }
      return true;
    }
    return false;
  };
  if (!resuming) {
    // With no file pattern any name is accepted, and with patterns a name that matches none
    // returns -1 and leaves errorText as it is.
    if (!filePatterns.empty() && !matchName(name)) return -1;
  } else if (!lineNameKnown_) {
    // A resuming read skips the name test, but its file still gives the line name.
    matchName(fileName);
  } else {
    lineName = lineName_;
    haveLineName = hasLineName_;
  }
  // The line name is cached on the first chunked call, so later calls neither match again nor
  // depend on the name argument.
  if (chunkProcessing != 0) {
    lineNameKnown_ = true;
    hasLineName_ = haveLineName;
    lineName_ = lineName;
  }

  FileCloser localFile{nullptr};
  FILE* file = nullptr;
  if (chunkProcessing == 0) {
    // Unchunked, the file is opened for this call only, closed by localFile on every return, and
    // read with a fresh state.
    localFile.file = std::fopen(name.c_str(), "rb");
    if (!localFile.file) {
      errorText = "Cannot open file " + base;
      return -1;
    }
    file = localFile.file;
    reading_ = ReadingState();
  } else {
    // The first chunked call fixes the file. Later calls open fileName, and the name argument then
    // serves only the error text of a read error.
    if (fileName.empty()) fileName = name;
    if (!dataFile) {
      dataFile = std::fopen(fileName.c_str(), "r");
      if (!dataFile) {
        errorText = "Cannot open file " + fileName;
        return -1;
      }
      // The state is reset only when the file is opened anew, so a piece continues the line count,
      // the date and the time of the previous one.
      reading_ = ReadingState();
    }
    file = dataFile;
  }

  // Everything the line loop looks up is resolved here once, so that a line costs only the
  // matches, the value conversions and the callbacks.
  CaptureMap captures;
  // The loop keeps these entry pointers across every Clear of captures. A variable reads the
  // capture group that has its own name.
  std::vector<std::vector<CaptureMap::Entry*>> patternSlots;
  for (const auto& pattern : dataPatterns) {
    std::vector<CaptureMap::Entry*> slots;
    for (const auto& group : pattern->NamedGroups()) slots.push_back(captures.Slot(group.name));
    patternSlots.push_back(std::move(slots));
  }
  CaptureMap::Entry* const yearSlot = captures.Slot("year");
  CaptureMap::Entry* const monthSlot = captures.Slot("month");
  CaptureMap::Entry* const daySlot = captures.Slot("day");
  CaptureMap::Entry* const hourSlot = captures.Slot("hh");
  CaptureMap::Entry* const minuteSlot = captures.Slot("mm");
  CaptureMap::Entry* const secondSlot = captures.Slot("sec");
  CaptureMap::Entry* const checkedSlot = captures.Slot("stringforchecksum");
  CaptureMap::Entry* const checksumSlot = captures.Slot("checksum");

  struct Prepared {
    const std::string* name;
    VariableDescription* var;
    CaptureMap::Entry* own;
    VariableDescription* target;  // the variable its source names
    bool sourceIsTime;
    InternalVariableFunction function;
    double timeBias;
    int indexedType;  // type of the first value emitted in an index pass, -1 before
  };
  std::vector<Prepared> prepared;
  for (auto& entry : variables) {
    VariableDescription& v = entry.second;
    Prepared pv{&entry.first, &v, captures.Slot(entry.first), nullptr, false, nullptr,
                defaultTimeBias, -1};
    // A source that names neither a variable nor "time" matches no branch below, so such a
    // variable is neither filled, added nor emitted.
    if (!v.source.empty()) {
      auto it = variables.find(v.source);
      if (it != variables.end()) pv.target = &it->second;
      else pv.sourceIsTime = v.source == "time";
    }
    // An unregistered function leaves function null, and the variable is then skipped on every
    // line.
    if (!v.functionName.empty()) pv.function = FindRegisteredFunction(functions, v.functionName);
    auto bias = timeBiases.find(entry.first);
    // The per-variable bias adds to the default: a default of 2.0 and an entry of 0.5 shift that
    // variable's records by 2.5.
    if (bias != timeBiases.end()) pv.timeBias += bias->second;
    prepared.push_back(pv);
  }
  struct PreparedRule {
    CaptureMap::Entry* group;
    const std::string* text;
    VariableDescription* var;
  };
  std::vector<PreparedRule> rules;
  // Rules with no variable, or with one not defined, are dropped. A rule watches the group named
  // by its key.
  for (const auto& entry : signRules) {
    if (entry.second.variable.empty()) continue;
    auto it = variables.find(entry.second.variable);
    if (it == variables.end()) continue;
    rules.push_back({captures.Slot(entry.first), &entry.second.text, &it->second});
  }
  // noChecksum turns the test off even when a pattern captures "stringforchecksum".
  const bool testChecksum = checksumRequired && !noChecksum;
  auto recordTime = [this](double t) {
    // Record times go through the PPS table only when the transform keyword was given and a table
    // is set.
    return ppsTransform && ppsTable ? InterpolatePPSTime(*ppsTable, t) : t;
  };

  int linesThisCall = 0;
  bool stop = false;
  // These two flags and the record times cover this call only, while reading_ keeps the per-file
  // values.
  bool haveRecord = false;
  double firstRecordTime = -1.0;
  double lastRecordTime = 0.0;
  std::string line;
  line.reserve(kDataLineLimit + 1);
  std::string functionMessage;

  while (!stop) {
    // The test comes before the read, so a file whose limit was reached in an earlier piece reads
    // nothing more.
    if (maxRead > 0 && reading_.linesWithoutCapture > maxRead) break;
    if (!ReadLinePiece(file, line, kDataLineLimit, nullptr)) break;
    ++reading_.lineCount;
    ++linesThisCall;
    // Skipped lines still count toward lineCount, linesThisCall and totalLines, and in chunk
    // processing across calls too.
    if (reading_.lineCount <= skipLines) continue;
    // The line after the last allowed one is read and then ends the loop; lineCount then exceeds
    // totalLines, which ReadingLimitReached reports.
    if (totalLines > 0 && reading_.lineCount > totalLines) break;
    // memrchr: std::string::rfind scans byte by byte, and this runs for every line.
    if (const void* cr = memrchr(line.data(), '\r', line.size()))
      line.erase(static_cast<std::size_t>(static_cast<const char*>(cr) - line.data()));
    const std::size_t length = std::strlen(line.c_str());  // up to the first zero byte

    captures.Clear();
    bool captured = false;
    // Every pattern is tried on the same line, each writing only its own slots. captured is set
    // when any pattern captures.
    for (std::size_t i = 0; i < dataPatterns.size(); ++i)
      MatchLineInto(*dataPatterns[i], line.c_str(), length, patternSlots[i], &captured);
    if (!captured) {
      ++reading_.linesWithoutCapture;
      continue;
    }
    reading_.linesWithoutCapture = 0;

    if (testChecksum) {
      bool pass = false;
      // The sum XORs the bytes after the first one. For "$AB" it gives 0x41 ^ 0x42 = 0x03, which a
      // checksum field "03" matches; a missing group fails.
      if (checkedSlot->present && checksumSlot->present) {
        const char* bytes = checkedSlot->bytes.c_str();
        unsigned int sum = 0;
        if (*bytes)
          for (const char* q = bytes + 1; *q; ++q) sum ^= static_cast<unsigned char>(*q);
        pass = static_cast<long long>(sum) == HexValue(checksumSlot->bytes);
      }
      if (!pass) {
        // The count is set to 1 rather than raised, so checksum failures alone never exceed a
        // "maxread" of 1 or more.
        reading_.linesWithoutCapture = 1;
        continue;
      }
    }

    // Time parts a line does not give keep their values from the earlier lines.
    int year = yearSlot->present ? TextToInt(yearSlot->bytes.c_str()) : -1;
    int month = monthSlot->present ? TextToInt(monthSlot->bytes.c_str()) : -1;
    int day = daySlot->present ? TextToInt(daySlot->bytes.c_str()) : -1;
    int hour = hourSlot->present ? TextToInt(hourSlot->bytes.c_str()) : -1;
    int minute = minuteSlot->present ? TextToInt(minuteSlot->bytes.c_str()) : -1;
    double second = secondSlot->present ? TextToDouble(secondSlot->bytes.c_str()) : -1.0;
    // A line with a year recomputes the date, and a missing month or day counts as 1.
    if (year > 0) reading_.datePart = DateToSeconds(month < 0 ? 1 : month, year, day < 0 ? 1 : day);
    // hh 1, mm 2 and sec 3.5 give 3723.5 seconds; a missing minute or second counts as 0.
    if (hour >= 0)
      reading_.timeOfDay = hour * 3600.0 + (minute < 0 ? 0 : minute) * 60.0 + (second < 0 ? 0.0 : second);
    double lineTime = reading_.datePart + reading_.timeOfDay;

    // Own fields and computed variables.
    for (Prepared& pv : prepared) {
      VariableDescription& v = *pv.var;
      if (!v.functionName.empty()) {
        if (!pv.function) continue;
        // On success the slot is marked present with no bytes, which is what lets the emission
        // loop send the computed value.
        if (EvaluateInternalFunction(pv.function, captures, v.inputGroups, functionMessage, v) == 0) {
          pv.own->bytes.clear();
          pv.own->present = true;
        } else if (!functionMessage.empty()) {
          // A failure with a message is counted once per message and line; a failure without one
          // is not counted.
          ++functionFailures[functionMessage];
        }
        continue;
      }
      // Variables with a source get no value of their own here, since the next loops add them in.
      if (!v.source.empty() || !pv.own->present) continue;
      v.value.type = v.type;
      // A type outside these three leaves the old value in place under the new type.
      if (IsNumericType(v.type)) {
        v.value.number = FieldToNumber(pv.own->bytes, v.encoding) * v.scale + v.bias;
      } else if (v.type == kIntegerValue) {
        v.value.integer = SaturateToInt(FieldToNumber(pv.own->bytes, v.encoding) * v.scale + v.bias);
      } else if (v.type == kTextValue) {
        v.value.text = pv.own->bytes;
      }
    }
    // Fields added into another variable or into the line time.
    for (Prepared& pv : prepared) {
      VariableDescription& v = *pv.var;
      // This loop runs after the first, so a target already holds this line's own value before the
      // additions.
      if (v.source.empty() || !v.functionName.empty() || !pv.own->present) continue;
      if (pv.target) {
        VariableDescription& t = *pv.target;
        // The source variable's type, not the target's, chooses which field grows: an integer
        // source adds into the target's integer field.
        if (IsNumericType(v.type)) {
          t.value.number += FieldToNumber(pv.own->bytes, v.encoding) * v.scale + v.bias;
        } else if (v.type == kIntegerValue) {
          t.value.integer = SaturatingAdd(
              t.value.integer, SaturateToInt(FieldToNumber(pv.own->bytes, v.encoding) * v.scale + v.bias));
        } else if (v.type == kTextValue) {
          // Text is joined with '_': a target "A" and a field "B" give "A_B".
          t.value.text += '_';
          t.value.text += pv.own->bytes;
        }
      } else if (pv.sourceIsTime) {
        // The time offset is read as a decimal number whatever the encoding, then scaled and
        // biased.
        lineTime += TextToDouble(pv.own->bytes.c_str()) * v.scale + v.bias;
      }
    }
    // Computed variables added into another variable or the line time.
    for (Prepared& pv : prepared) {
      VariableDescription& v = *pv.var;
      // A computed variable is added with the value left by its last evaluation.
      if (v.functionName.empty() || v.source.empty()) continue;
      if (pv.target) {
        VariableDescription& t = *pv.target;
        if (IsNumericType(v.value.type)) {
          t.value.number += v.value.number;
        } else if (v.value.type == kIntegerValue) {
          t.value.integer = SaturatingAdd(t.value.integer, v.value.integer);
        } else if (v.value.type == kTextValue) {
          t.value.text += '_';
          t.value.text += v.value.text;
        }
      } else if (pv.sourceIsTime) {
        // Into the line time only the number field is added, whatever the value's type.
        lineTime += v.value.number;
      }
    }
    for (const PreparedRule& rule : rules) {
      // The rule fires only when the group's text equals the rule's text exactly. It runs after
      // the additions, so a summed value is negated as a whole.
      if (!rule.group->present || rule.group->bytes != *rule.text) continue;
      rule.var->value.number = -rule.var->value.number;
      // INT_MIN has no negative in int, so it becomes INT_MAX.
      rule.var->value.integer =
          rule.var->value.integer == INT_MIN ? INT_MAX : -rule.var->value.integer;
    }

    // Emission. The append-time shift keys on the first record the line emits.
    bool emitted = false;
    double shift = 0.0;
    for (Prepared& pv : prepared) {
      VariableDescription& v = *pv.var;
      if (!v.source.empty() || !pv.own->present) continue;
      double t = lineTime + pv.timeBias;
      // The comparison uses the line time without bias. With appendTime 0.01, three lines at 100.0
      // give 100.0, then 100.01 (previousLineTime becomes 100.01), then 100.0 again.
      if (!emitted && lineTime == reading_.previousLineTime) shift = appendTime;
      if (!haveRecord) {
        firstRecordTime = t;
        haveRecord = true;
      }
      lastRecordTime = t + shift;
      if (indexPass && pv.indexedType < 0) pv.indexedType = v.value.type;
      // An index pass records the type of every emitted variable but sends only each line's first
      // record. A non-zero callback result ends the reading after the current line, whose
      // remaining records are still sent.
      if ((!indexPass || !emitted) && callback &&
          callback(target, *pv.name, recordTime(t + shift), v.value) != 0)
        stop = true;
      emitted = true;
    }
    if (emitted) reading_.previousLineTime = lineTime + shift;
    // A chunk ends once more than chunkProcessing lines are read, so 1000 reads 1001 lines a call,
    // skipped and uncaptured lines included; 1 or a negative value reads to the end.
    if (chunkProcessing > 1 && linesThisCall > chunkProcessing) break;
  }

  // A read error ends the reading as the end of the file does (a folder reads as nothing at all),
  // but must not pass for a file that was read.
  const bool readError = std::ferror(file) != 0;

  // Only chunk processing closes its file here; a stop by the callback or by a reading limit
  // leaves it open for the next call.
  const bool atEnd = chunkProcessing != 0 && (readError || std::feof(dataFile));
  if (indexPass) {
    // emplace keeps the type that a name got on its first appearance over all index-pass calls.
    for (const Prepared& pv : prepared)
      if (pv.indexedType >= 0) indexedNames.emplace(*pv.name, pv.indexedType);
    if (haveLineName && haveRecord) indexedNames.emplace("linename", kTextValue);
    // Each index-pass call that emits a record overwrites this time with its own last record time.
    if (haveRecord) wholeFileLastRecordTime_ = lastRecordTime;
  }

  if (chunkProcessing == 0) {
    // A call that emitted no record has no times to give its line name.
    if (haveLineName && haveRecord && callback) {
      callback(target, "linename", recordTime(firstRecordTime), MakeTextValue(lineName));
      // The first time carries no append-time shift, while the last one includes it.
      callback(target, "linename", recordTime(lastRecordTime), MakeTextValue(lineName));
    }
  } else {
    // Read in pieces, the file still gives its line name at its first and its last record, as
    // when it is read at once.
    if (haveRecord) {
      // The first record time is kept once per file, and the last one is updated on every call.
      if (!reading_.fileHasRecord) reading_.fileFirstRecordTime = firstRecordTime;
      reading_.fileHasRecord = true;
      reading_.fileLastRecordTime = lastRecordTime;
    }
    // Where an index pass gave the file's last record time, both go with the first piece: the
    // line's rows in between then get its name as soon as they are read.
    const bool lastKnown = wholeFileLastRecordTime_ >= 0.0;
    if (haveLineName && reading_.fileHasRecord && callback) {
      // The opening "linename" record is sent once per file, and with a known last time the
      // closing one goes with it at once.
      if (!reading_.firstLineNameSent) {
        callback(target, "linename", recordTime(reading_.fileFirstRecordTime), MakeTextValue(lineName));
        if (lastKnown)
          callback(target, "linename", recordTime(wholeFileLastRecordTime_), MakeTextValue(lineName));
      }
      reading_.firstLineNameSent = true;
      // Without a known last time, the closing record waits for the call that reaches the file's
      // end.
      if (atEnd && !lastKnown)
        callback(target, "linename", recordTime(reading_.fileLastRecordTime), MakeTextValue(lineName));
    }
  }

  if (atEnd) {
    PrintText(stderr, "File closed!\n");
    // fileName stays set, so a further call would open the file again from its start with a fresh
    // state; completed makes such a call return at once.
    CloseDataFile();
  }
  // This -1 comes after the records and "linename" records of the lines read before the error.
  if (readError) {
    errorText = "Cannot read file " + base;
    return -1;
  }
  return 0;
}

// These are the loop's two stopping tests, applied to the state kept between calls.
bool CParsedFile::ReadingLimitReached() const {
  return (maxRead > 0 && reading_.linesWithoutCapture > maxRead) ||
         (totalLines > 0 && reading_.lineCount > totalLines);
}
