// A file description: which input files it applies to, how their lines are cut into named
// fields, which variables are made of the fields, and the parser that reads a data file with it.
//
// The reader takes one "start" block of a task file. ParseDataFile reads a data file line by
// line, matches every data pattern, tests the line checksum, builds the line time from the time
// groups and emits one record per variable through a RecordCallback. With chunk processing a
// call reads only a piece of the file and keeps the file and the reading state for the next call.
#ifndef REGEXGRID_SHELL_CPARSEDFILE_H
#define REGEXGRID_SHELL_CPARSEDFILE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinFunctions.h"
#include "CRegexPattern.h"
#include "CStorageBase.h"
#include "CaptureMap.h"
#include "DataValue.h"
#include "NegateRule.h"
#include "PPSTimeTable.h"
#include "VariableDescription.h"

class CParsedFile {
 public:
  // Line limit of the block's keyword lines and of data lines; longer lines come in pieces.
  static constexpr std::size_t kKeywordLineLimit = 2045;
  static constexpr std::size_t kDataLineLimit = 2045;
  // Line limit of the pattern lines of a "regexp" block.
  static constexpr std::size_t kPatternLineLimit = 1021;

  // Reads the block that follows a "start" line, up to its "end" line or the end of the file.
  // errors is emptied, then gets one message per pattern that does not compile: the pattern and,
  // in parentheses, the regex library's reason and offset.
  CParsedFile(FILE* taskFile, std::vector<std::string>& errors);
  virtual ~CParsedFile();
  CParsedFile(const CParsedFile&) = delete;
  CParsedFile& operator=(const CParsedFile&) = delete;

  void Reset();
  void SetTimeBias(TimeBiasMap biases, double defaultBias);
  // Multiplies the scale and adds the bias of every variable named in the map.
  void ApplyScaleAndBias(ScaleBiasMap scaleBias);
  // The copy for one input file in chunk processing: settings, variables and patterns (compiled
  // again); the reading state starts afresh. The caller sets its file name.
  std::unique_ptr<CParsedFile> Clone() const;
  // 1 when there is no file pattern or one matches the part of the name after its last
  // separator, else 0.
  int MatchFileName(const std::string& fileName);
  // Every variable's output format, empty ones included.
  void GetVariableFormats(std::map<std::string, std::string>& formats) const;

  // Reads a data file (or, in chunk processing, the next piece of it). 0 when read (also when
  // the callback stopped it, and at once when completed); -1 with errorText set for no
  // variables, no data pattern, a file that cannot be opened or a read error (after the records
  // read before it), and -1 with errorText untouched when the name matches no file pattern.
  int ParseDataFile(std::string& errorText, RecordCallback callback, CStorageBase* target,
                    std::string fileName, const VariableFunctionMap& functions);
  // True when the open file's reading has stopped before its end for good: more than "maxread"
  // lines in a row gave nothing, or the reading is past "total_lines". A later call reads nothing
  // new, so a caller that reads the file piece by piece ends there.
  bool ReadingLimitReached() const;

  // Description.
  std::vector<std::unique_ptr<CRegexPattern>> filePatterns;
  std::map<std::string, VariableDescription> variables;
  NegateRuleMap signRules;
  std::vector<std::unique_ptr<CRegexPattern>> dataPatterns;  // each with its name table
  std::vector<std::string> filePatternTexts;
  std::vector<std::string> dataPatternTexts;
  int maxRead;
  int skipLines;
  int totalLines;
  std::string commentChar;  // stored only
  int checksumRequired;
  int noChecksum;
  int32_t chunkProcessing;
  FILE* dataFile;           // owned; open only between the calls of chunk processing
  std::string fileName;     // the data file of a chunk-processing copy
  double defaultTimeBias;
  TimeBiasMap timeBiases;
  double appendTime;
  int alignTime;
  int ppsTransform;
  const PPSTimeTable* ppsTable;  // the interpreter's table, not owned
  int completed;
  int indexPass;
  double lastIndexTime;
  // Messages left by "aggvar" functions that failed, counted once per line; the parser only adds
  // to them, the caller merges them into the run's counts.
  MessageCountMap functionFailures;
  // Every name an index pass emitted, with the type of its first value: the columns a chunked
  // file will bring.
  std::map<std::string, int> indexedNames;

 private:
  CParsedFile();
  void ReadBlock(FILE* taskFile, std::vector<std::string>& errors);
  void ReadVarLine(const std::string& afterKeyword);
  void ReadNegateLine(const std::string& line);
  void ReadAggvarLine(const std::string& line);
  void ReadRegexpBlock(FILE* taskFile, std::vector<std::string>& errors);
  void CloseDataFile();

  // Reading state of the open data file, carried between chunk-processing calls.
  struct ReadingState {
    int lineCount = 0;
    int linesWithoutCapture = 0;
    double datePart = 0.0;
    double timeOfDay = 0.0;
    double previousLineTime = 0.0;
    // The file's first and last record times over all calls, for its two "linename" records.
    bool fileHasRecord = false;
    double fileFirstRecordTime = -1.0;
    double fileLastRecordTime = 0.0;
    bool firstLineNameSent = false;
  };
  ReadingState reading_;
  // The line name of a chunk-processing copy, taken from its file name once.
  bool lineNameKnown_ = false;
  bool hasLineName_ = false;
  std::string lineName_;
  // The last record time of the whole file, learnt by an index pass (-1 when not known), so that
  // the second "linename" record of a chunked file is there from its first piece on.
  double wholeFileLastRecordTime_ = -1.0;
};

// encoding 3: DecodeOffsetBcd of the field; otherwise the field read as a decimal number.
double FieldToNumber(const std::string& field, int encoding);

// Packed decimal digits in bytes offset by 0x33, last byte least significant (two digits per
// byte). Exact for up to four bytes; longer fields saturate at the int range.
int DecodeOffsetBcd(const std::string& field);

// Calls a built-in variable function with the captures and the input groups; the variable's
// value takes what it returns, message its message. Returns the function's result.
int EvaluateInternalFunction(InternalVariableFunction function, const CaptureMap& captures,
                             const std::vector<std::string>& inputGroups, std::string& message,
                             VariableDescription& variable);

#endif
