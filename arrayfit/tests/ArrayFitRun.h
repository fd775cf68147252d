// Runs the built arrayfit as a child process in a session of its own (so it has no controlling
// terminal), with a pipe on standard input and anonymous files for standard output and error.
#ifndef ARRAYFIT_TESTS_ARRAYFITRUN_H
#define ARRAYFIT_TESTS_ARRAYFITRUN_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

struct ArrayFitResult {
    std::string out;
    std::string err;
    bool exited = false;  // ended by exit (status in exitStatus), not by a signal
    int exitStatus = -1;
    bool timedOut = false;  // killed by the test after the time allowed
};

class ArrayFitProcess {
public:
    // With inputTerminal (a terminal device) as standard input instead of the pipe.
    explicit ArrayFitProcess(const std::vector<std::string>& args, const std::string& inputTerminal = "");
    ~ArrayFitProcess();
    ArrayFitProcess(const ArrayFitProcess&) = delete;
    ArrayFitProcess& operator=(const ArrayFitProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Writes to standard input (which must take all of it: keep tables small).
    void Write(const std::string& text);
    void CloseInput();
    void Signal(int sig);
    // Polls standard error until it holds text (true) or timeoutMs passed (false).
    bool WaitForError(const std::string& text, int timeoutMs = 20000);
    // Polls until the program catches SIGINT (its handler is installed); false after timeoutMs.
    bool WaitForInterruptHandler(int timeoutMs = 20000);
    // Waits for the end (killing the child after timeoutMs) and collects both outputs. Standard
    // input stays as it is: closing it is the caller's choice.
    ArrayFitResult Finish(int timeoutMs = 60000);

private:
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
    FILE* m_err = nullptr;
};

// Runs the program with the arguments on the whole input (standard input then closed).
ArrayFitResult RunArrayfit(const std::vector<std::string>& args, const std::string& input);

// The text a stream wrote into an anonymous file.
std::string ReadAll(FILE* f);

#endif
