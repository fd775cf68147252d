// Fixtures shared by the shell tests: task-file text as an open stream, data files in a
// temporary folder, and a store that records what the parser emits.
#ifndef REGEXGRID_SHELL_TESTS_SHELLTESTSUPPORT_H
#define REGEXGRID_SHELL_TESTS_SHELLTESTSUPPORT_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CParsedFile.h"
#include "CStorageBase.h"
#include "DataValue.h"

struct FileCloseDeleter {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloseDeleter>;

// An unnamed stream holding text, positioned at its start.
FilePtr TextStream(const std::string& text);

// A folder of the running test alone (created empty on first use in the test), so that tests of
// this and other modules can run side by side.
std::string TestFolder();

// Writes bytes to a new file in the test's own folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

// The bytes of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// A file of the repository.
std::string SourcePath(const std::string& relative);

// A description read from block text (the lines after "start").
std::unique_ptr<CParsedFile> ReadDescription(const std::string& block,
                                             std::vector<std::string>* errors = nullptr);

struct EmittedRecord {
  std::string name;
  double time;
  DataValue value;
};

// Records every Add; RecordInto stops the parser after the line when stopAfter records arrived.
class RecordingStore : public CStorageBase {
 public:
  int Add(const std::string& name, double time, const DataValue& value) override;
  std::vector<EmittedRecord> records;
  std::size_t stopAfter = 0;  // 0: never
  std::vector<EmittedRecord> Named(const std::string& name) const;
};

int RecordInto(CStorageBase* target, std::string name, double time, DataValue value);

// Parses a data file with the description into a new recording store.
int ParseInto(CParsedFile& description, const std::string& path, RecordingStore& store,
              std::string* error = nullptr);

// Julian Day number of a Gregorian date (the day count whose Julian Day starts at its noon), by
// the integer date-to-day formula of Fliegel and Van Flandern (1968).
long JulianDayNumber(long y, long m, long d);

// Survey seconds of a Gregorian date and time, from the test's own Julian-day arithmetic
// (seconds since 1980-02-29 00:00).
double SurveySeconds(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0);

#endif
