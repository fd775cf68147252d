// The exported functions through dlopen, as the host finds them: names, buffer boundaries and
// guards.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "RegexgridInterface.h"

namespace {

namespace fs = std::filesystem;

// Opens the built library for one test and closes it when the test ends; a null handle means
// dlopen failed, and the first test then reports dlerror(). RTLD_NOW binds every symbol at load,
// so an unresolved dependency fails here instead of at the first call, and RTLD_LOCAL keeps the
// library's symbols out of later lookups by other libraries.
struct Library {
  void* handle = nullptr;
  Library() { handle = dlopen(REGEXGRID_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
  ~Library() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F Get(const char* name) {
    // dlsym gives a data pointer; the cast turns it into the function type F, and a name the
    // library does not export comes back null.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
};

// decltype(&name) takes the pointer type from the declaration in RegexgridInterface.h, and #name
// spells the same identifier as the symbol looked up, so a call through the result is checked
// against the header's signature and cannot look up a different name.
#define EXPORT(lib, name) lib.Get<decltype(&name)>(#name)

// The sixteen entry points by name; the first test checks that each one resolves.
const char* const kExports[] = {"VorlanePluginInit", "CreatePluginObject", "DeletePluginObject",
                                "GetPluginName", "GetPluginFilterString", "GetErrorMessage",
                                "SetProgressFunction", "RunVorlanePlugin", "SetInputFiles",
                                "SetOutputFile", "GetPluginInterfaces", "GetInterfaceName",
                                "GetInterfaceFilter", "SetLibFileName", "SetInterface", "OnEdit"};

// A library path whose "taskfiles" folder holds one task file with a ten-character name.
std::string LibraryPathWithTaskFolder() {
  // Under the build folder, so that two builds running these tests at once do not meet.
  fs::path folder = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_host_exports_lib";
  // The folder is wiped first so that task files from an earlier run cannot change the interface
  // count the tests expect.
  fs::remove_all(folder);
  fs::create_directories(folder / "taskfiles");
  // "Magnetomet" is ten characters, the length the truncation cases of the interface test are
  // built around; the text after "#FILTER" keeps its leading space.
  std::ofstream(folder / "taskfiles" / "m.task") << "#TASKFILE Magnetomet\n#FILTER Mag|*.txt\nend\n";
  // No file is written at this path; the scan is given it to find the taskfiles folder beside it.
  return (folder / "libregexgrid.so").string();
}

// Before SetLibFileName has scanned, the table is empty: the count is 0 and interface 0 fails with
// -1. VorlanePluginInit answers 1 and OnEdit answers 0.
TEST(Exports, AllSixteenByNameAndTheTableEmptyBeforeTheScan) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  for (const char* name : kExports) EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
  // Nothing else of the library is visible.
  EXPECT_EQ(dlsym(lib.handle, "ScanTaskFiles"), nullptr);
  auto count = EXPORT(lib, GetPluginInterfaces);
  auto name = EXPORT(lib, GetInterfaceName);
  EXPECT_EQ(count(), 0);
  char buffer[8] = "keep";
  EXPECT_EQ(name(nullptr, 0, buffer, sizeof buffer), -1);
  EXPECT_EQ(EXPORT(lib, VorlanePluginInit)(), 1);
  EXPECT_EQ(EXPORT(lib, OnEdit)(), 0);
}

// One row of a buffer test: the size passed, the expected return and the expected text; a null
// text means the call must not write.
struct BufferCase {
  const char* what;
  unsigned length;
  int result;
  const char* text;  // null: buffer untouched
};

// GetPluginName and GetPluginFilterString copy all or nothing: the name is 41 characters and the
// filter 29, so each needs one more byte for the terminator; one byte short returns -1 with the
// '#' fill still at the first byte.
TEST(Exports, NameAndFilterBoundaries) {
  Library lib;
  auto name = EXPORT(lib, GetPluginName);
  auto filter = EXPORT(lib, GetPluginFilterString);
  const BufferCase names[] = {{"41", 41, -1, nullptr},
                              {"42", 42, 0, "Universal REGEXP converison to SURFER DAT"},
                              {"0", 0, -1, nullptr}};
  for (const auto& c : names) {
    char buffer[64];
    // The '#' fill shows whether the call wrote anything.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(name(nullptr, buffer, c.length), c.result) << c.what;
    if (c.text) EXPECT_STREQ(buffer, c.text);
    else EXPECT_EQ(buffer[0], '#');
  }
  const BufferCase filters[] = {{"29", 29, -1, nullptr}, {"30", 30, 0, "All aceptable files (*.*)|*.*"}};
  for (const auto& c : filters) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(filter(nullptr, buffer, c.length), c.result) << c.what;
    if (c.text) EXPECT_STREQ(buffer, c.text);
    else EXPECT_EQ(buffer[0], '#');
  }
  // A null buffer fails even with room to spare.
  EXPECT_EQ(name(nullptr, nullptr, 100), -1);
  EXPECT_EQ(filter(nullptr, nullptr, 100), -1);
}

// Interface names truncate instead of failing: a size of 10 gives the first 9 characters of
// "Magnetomet" and its terminator, 4 gives "Mag", 11 or more the whole name. The bytes after the
// text up to the size are zeroed, and the byte at the size is never touched.
TEST(Exports, InterfaceNameAndFilterBoundaries) {
  Library lib;
  auto scan = EXPORT(lib, SetLibFileName);
  auto count = EXPORT(lib, GetPluginInterfaces);
  auto name = EXPORT(lib, GetInterfaceName);
  auto filter = EXPORT(lib, GetInterfaceFilter);
  std::string path = LibraryPathWithTaskFolder();
  int marker = 0;
  EXPECT_EQ(scan(&marker, "/nowhere/lib.so"), 0);  // a selector: nothing happens
  // With a null first argument the call scans beside the given path; the two interfaces are the
  // task file at index 0 and the built-in one at index 1.
  ASSERT_EQ(scan(nullptr, path.c_str()), 0);
  ASSERT_EQ(count(), 2);
  // Neither a selector call nor a null path, which returns -1, rescans or clears the table.
  EXPECT_EQ(scan(&marker, "/nowhere/lib.so"), 0);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(scan(nullptr, nullptr), -1);
  EXPECT_EQ(count(), 2);

  const BufferCase cases[] = {
      {"10", 10, 0, "Magnetome"}, {"4", 4, 0, "Mag"}, {"11", 11, 0, "Magnetomet"},
      {"40", 40, 0, "Magnetomet"},  {"0", 0, -1, nullptr}};
  for (const auto& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(name(nullptr, 0, buffer, c.length), c.result) << c.what;
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << c.what;
      for (unsigned i = std::strlen(c.text); i < c.length; ++i) EXPECT_EQ(buffer[i], 0) << c.what;
      EXPECT_EQ(buffer[c.length], '#') << c.what;  // nothing beyond the length
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  char buffer[64] = "untouched";
  // Indexes outside 0 and 1, and a null buffer, return -1 and leave the buffer as it was.
  EXPECT_EQ(name(nullptr, -1, buffer, sizeof buffer), -1);
  EXPECT_EQ(name(nullptr, 2, buffer, sizeof buffer), -1);
  EXPECT_EQ(name(nullptr, 1, nullptr, 10), -1);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(name(nullptr, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "Universal REGEXP converison to SURFER DAT");

  // The filter is found by the exact interface name and copied as it follows "#FILTER", leading
  // space included.
  EXPECT_EQ(filter(nullptr, "Magnetomet", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, " Mag|*.txt");
  std::strcpy(buffer, "untouched");
  // A name differing in case, a prefix of the name and a null name all return 0 yet write nothing.
  EXPECT_EQ(filter(nullptr, "magnetomet", buffer, sizeof buffer), 0);
  EXPECT_EQ(filter(nullptr, "Magnet", buffer, sizeof buffer), 0);
  EXPECT_EQ(filter(nullptr, nullptr, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "untouched");
  // The filter truncates like the name: four bytes hold " Ma" and the terminator, and the call
  // still returns 0.
  EXPECT_EQ(filter(nullptr, "Magnetomet", buffer, 4), 0);
  EXPECT_STREQ(buffer, " Ma");
}

// GetErrorMessage returns 0 for an empty message, 1 when the message fits with its terminator, 2
// when it is cut to the size less one, and -1 for a size of zero or less or a null buffer. A run
// on a fresh object returns 0 and leaves the output-name message.
TEST(Exports, MessageBoundaries) {
  Library lib;
  auto create = EXPORT(lib, CreatePluginObject);
  auto remove = EXPORT(lib, DeletePluginObject);
  auto run = EXPORT(lib, RunVorlanePlugin);
  auto message = EXPORT(lib, GetErrorMessage);
  void* object = create();
  ASSERT_NE(object, nullptr);
  char buffer[64];
  std::strcpy(buffer, "x");
  EXPECT_EQ(message(object, buffer, 5), 0);  // empty message
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(run(object), 0);
  const std::string text = "No defined name for output file";  // 31 characters
  // Example: 31 characters need 32 bytes; with 31 the final 'e' is dropped, with 1 only the
  // terminator fits, and in each case the byte at the size keeps its '#'.
  const BufferCase cases[] = {{"32", 32, 1, "No defined name for output file"},
                              {"31", 31, 2, "No defined name for output fil"},
                              {"1", 1, 2, ""}};
  for (const auto& c : cases) {
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(message(object, buffer, static_cast<int>(c.length)), c.result) << c.what;
    EXPECT_STREQ(buffer, c.text) << c.what;
    EXPECT_EQ(buffer[c.length], '#') << c.what;
  }
  std::strcpy(buffer, "untouched");
  EXPECT_EQ(message(object, buffer, 0), -1);
  EXPECT_EQ(message(object, buffer, -4), -1);
  EXPECT_EQ(message(object, nullptr, 10), -1);
  // A null object returns 0 without writing.
  EXPECT_EQ(message(nullptr, buffer, 10), 0);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(remove(object), 0);
}

// With a null object each setter and the run return 0 and do nothing. The messages of the later
// runs show the order of the checks: the output name first, then the inputs, then the task file.
TEST(Exports, NullObjectsAndArguments) {
  Library lib;
  EXPECT_EQ(EXPORT(lib, DeletePluginObject)(nullptr), 0);
  EXPECT_EQ(EXPORT(lib, RunVorlanePlugin)(nullptr), 0);
  EXPECT_EQ(EXPORT(lib, SetProgressFunction)(nullptr, nullptr, nullptr), 0);
  const char* names[] = {"a"};
  EXPECT_EQ(EXPORT(lib, SetInputFiles)(nullptr, names, 1), 0);
  EXPECT_EQ(EXPORT(lib, SetOutputFile)(nullptr, "x"), 0);
  EXPECT_EQ(EXPORT(lib, SetInterface)(nullptr, "x"), 0);

  auto create = EXPORT(lib, CreatePluginObject);
  auto inputs = EXPORT(lib, SetInputFiles);
  auto output = EXPORT(lib, SetOutputFile);
  auto choose = EXPORT(lib, SetInterface);
  auto run = EXPORT(lib, RunVorlanePlugin);
  auto message = EXPORT(lib, GetErrorMessage);
  void* object = create();
  char buffer[256];
  // With an object and null callbacks the call returns 1.
  EXPECT_EQ(EXPORT(lib, SetProgressFunction)(object, nullptr, nullptr), 1);
  output(object, (fs::path(SUITE_BINARY_DIR) / "test-files" / "never.dat").c_str());
  // Count 0, a null array and null entries leave no inputs.
  inputs(object, names, 1);
  // A count of 0 replaces the earlier list, so the run finds no inputs.
  inputs(object, names, 0);
  run(object);
  message(object, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "No input file name(s)");
  inputs(object, nullptr, 3);
  const char* holes[] = {nullptr, nullptr};
  inputs(object, holes, 2);
  run(object);
  message(object, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "No input file name(s)");
  // An interface name that differs in case chooses nothing: the run looks among the inputs.
  EXPECT_EQ(choose(object, "magnetomet"), 0);
  EXPECT_EQ(choose(object, nullptr), 0);
  inputs(object, names, 1);
  run(object);
  message(object, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Cannot locate task file");
  // A null output name clears the one set before, and that check comes before the inputs now
  // present.
  output(object, nullptr);
  run(object);
  message(object, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "No defined name for output file");
  EXPECT_EQ(EXPORT(lib, DeletePluginObject)(object), 0);
}

}  // namespace
