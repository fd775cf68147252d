// Runs a built program as a child in a session of its own (no controlling terminal), with its
// standard input from a file, its standard output to a file, captured or closed, and optionally
// a lowered address-space limit, and collects what it wrote.
#ifndef COMMON_TESTS_CHILDPROGRAM_H
#define COMMON_TESTS_CHILDPROGRAM_H

#include <string>
#include <vector>

struct ChildSetup {
    std::string inputPath = "/dev/null";  // standard input
    std::string outputPath;               // empty: captured; kClosedOutput: closed
    long addressSpaceMegabytes = 0;       // RLIMIT_AS of the child; 0 leaves it as it is
};

constexpr const char* kClosedOutput = "-";

struct ChildResult {
    std::string out;  // captured standard output (empty unless captured)
    std::string err;
    bool exited = false;  // ended by exit (status in exitStatus), not by a signal
    int exitStatus = -1;
    int signal = 0;
};

ChildResult RunChildProgram(const std::string& path, const std::vector<std::string>& args,
                            const ChildSetup& setup = ChildSetup());

#endif
