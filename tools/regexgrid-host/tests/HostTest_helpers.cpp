/*
 * Runs the host program through a shell pipe for the end-to-end tests, collecting standard output
 * from the pipe and standard error from a per-test file read back after the process ends.
 */
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

HostResult RunHost(const std::vector<std::string>& args) {
  // The file name carries the current test's name, so this must run inside a test, and each test's
  // error output lands in its own file.
  const fs::path errors = fs::path(SUITE_BINARY_DIR) / "test-files" /
                          (std::string("regexgrid_host_stderr_") +
                           testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(errors.parent_path());
  std::string command = Quote(REGEXGRID_HOST_PROGRAM);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " 2>" + Quote(errors.string());
  HostResult result{-1, "", ""};
  FILE* pipe = popen(command.c_str(), "r");
  // If the shell cannot be started, the result keeps status -1 and empty output.
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose, so the host has finished writing the file.
  result.err = Read(errors);
  return result;
}
