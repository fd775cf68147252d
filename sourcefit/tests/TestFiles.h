// Files that the sourcefit tests write and read, kept under the build folder so that two builds
// running the tests at once do not share them.
#ifndef SOURCEFIT_TESTS_TESTFILES_H
#define SOURCEFIT_TESTS_TESTFILES_H

#include <string>

// The running test's own folder, emptied the first time the test asks for it; ends with '/'.
std::string TestFolder();

// Writes bytes to a file of that name in the test's folder; returns its path.
std::string WriteTestFile(const std::string& name, const std::string& bytes);

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

#endif
