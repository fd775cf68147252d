// Running the host program as a survey would, for the end-to-end tests.
#ifndef REGEXGRID_HOST_TESTS_HOSTTESTSUPPORT_H
#define REGEXGRID_HOST_TESTS_HOSTTESTSUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

struct HostResult {
  int status;       // exit status, -1 when the host did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the built host with the arguments; its standard error is kept in a file of the running
// test next to the build's test files.
HostResult RunHost(const std::vector<std::string>& args);

// A word of a shell command in single quotes.
std::string Quote(const std::string& s);

std::string Read(const std::filesystem::path& path);
void Write(const std::filesystem::path& path, const std::string& text);

#endif
