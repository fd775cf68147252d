// Runs the built sourcefit program as a child process with pipes on its three standard streams.
#ifndef SOURCEFIT_TESTS_PROGRAMRUN_H
#define SOURCEFIT_TESTS_PROGRAMRUN_H

#include <string>
#include <sys/types.h>
#include <vector>

// Path of the built program.
std::string SourcefitPath();

struct ProgramResult {
    std::string out;
    std::string err;
    bool exited = false;  // ended by exit (status in exitStatus) rather than by a signal
    int exitStatus = -1;
    int signal = 0;       // the signal that ended it, when not exited
};

// One child process: argv0 is what the program sees as its name.
class RunningProgram {
public:
    RunningProgram(const std::string& argv0, const std::vector<std::string>& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    void Write(const std::string& text);
    void CloseInput();
    // Collects standard error until it holds text (true) or timeoutMs passed (false).
    bool WaitForError(const std::string& text, int timeoutMs = 10000);
    void Signal(int sig);
    // Closes the input, collects both outputs to their end, and waits for the process.
    ProgramResult Finish();
    const std::string& ErrorSoFar() const { return m_err; }

private:
    bool Pump(int timeoutMs);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_errFd = -1;
    std::string m_outText;
    std::string m_err;
};

// Runs the program with the arguments and the whole input, and waits for it.
ProgramResult RunSourcefit(const std::vector<std::string>& args, const std::string& input,
                           const std::string& argv0 = "sourcefit");

#endif
