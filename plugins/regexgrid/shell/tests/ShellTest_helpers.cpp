#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"

FilePtr TextStream(const std::string& text) {
  FilePtr f(std::tmpfile());
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f.get());
    std::rewind(f.get());
  }
  return f;
}

std::string TestFolder() {
  static std::string made;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // Under the build folder, so that two builds running these tests at once do not meet.
  std::string folder = std::string(SUITE_BINARY_DIR) + "/test-files/regexgrid_shell/" +
                       (info ? std::string(info->test_suite_name()) + "." + info->name() : "none") + "/";
  if (folder != made) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    made = folder;
  }
  return folder;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  std::string path = TestFolder() + name;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SourcePath(const std::string& relative) {
  return std::string(SUITE_SOURCE_DIR) + "/" + relative;
}

std::unique_ptr<CParsedFile> ReadDescription(const std::string& block,
                                             std::vector<std::string>* errors) {
  FilePtr f = TextStream(block);
  std::vector<std::string> local;
  auto description = std::make_unique<CParsedFile>(f.get(), errors ? *errors : local);
  return description;
}

int RecordingStore::Add(const std::string& name, double time, const DataValue& value) {
  records.push_back({name, time, value});
  return stopAfter != 0 && records.size() >= stopAfter ? 1 : 0;
}

std::vector<EmittedRecord> RecordingStore::Named(const std::string& name) const {
  std::vector<EmittedRecord> out;
  for (const auto& r : records)
    if (r.name == name) out.push_back(r);
  return out;
}

int RecordInto(CStorageBase* target, std::string name, double time, DataValue value) {
  return target->Add(name, time, value);
}

int ParseInto(CParsedFile& description, const std::string& path, RecordingStore& store,
              std::string* error) {
  std::string local;
  return description.ParseDataFile(error ? *error : local, RecordInto, &store, path,
                                   VariableFunctionMap());
}

long JulianDayNumber(long y, long m, long d) {
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

double SurveySeconds(int year, int month, int day, int hour, int minute, double second) {
  long days = JulianDayNumber(year, month, day) - JulianDayNumber(1980, 2, 29);
  return days * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}
