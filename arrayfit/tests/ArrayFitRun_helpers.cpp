/*
 * Runs the built arrayfit in a forked child and collects what it writes. The constructor makes two
 * anonymous temporary files for standard output and error and a pipe for standard input. It then
 * forks and execs the binary under SUITE_BINARY_DIR, and the parent keeps only the pipe's write
 * end. Write and CloseInput feed the input, Signal and the two Wait methods act on the running
 * child, and Finish reaps it and reads both files. RunArrayfit calls write, close and finish in
 * that order, so the program sees the end of its input before it is waited for.
 */
#include "ArrayFitRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>

// Reads from offset 0 with pread, so the stream's position never moves and the same file can be
// reread while the child keeps appending. WaitForError rereads the whole text on each poll this
// way.
std::string ReadAll(FILE* f)
{
    std::string text;
    if (f == nullptr) return text;
    std::fflush(f);
    const int fd = fileno(f);
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

ArrayFitProcess::ArrayFitProcess(const std::vector<std::string>& args, const std::string& inputTerminal)
{
    // With SIGPIPE ignored, writing to a pipe whose reader has exited fails with EPIPE, and Write
    // returns on that error. Otherwise the signal would end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    m_out = std::tmpfile();
    m_err = std::tmpfile();
    // On any failure m_pid stays -1: Started is false, Signal does nothing, and Finish returns a
    // result with exited false.
    if (m_out == nullptr || m_err == nullptr || pipe(in) != 0) return;
    const std::string path = std::string(SUITE_BINARY_DIR) + "/arrayfit/arrayfit";
    std::vector<char*> argv;
    static char name[] = "arrayfit";
    argv.push_back(name);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // A session of its own: no controlling terminal, as under a service or CI.
        setsid();
        // Ignored dispositions survive execv, so the child restores the defaults before running
        // the program.
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        if (inputTerminal.empty()) {
            dup2(in[0], 0);
        } else {
            // Opened without becoming the controlling terminal: the key wait still finds none.
            const int terminal = open(inputTerminal.c_str(), O_RDWR | O_NOCTTY);
            if (terminal < 0) _exit(126);
            dup2(terminal, 0);
        }
        dup2(fileno(m_out), 1);
        dup2(fileno(m_err), 2);
        // The child must not keep the pipe's write end open, or it would never see end of input
        // after CloseInput.
        close(in[0]);
        close(in[1]);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    m_in = in[1];
}

ArrayFitProcess::~ArrayFitProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0) close(m_in);
    if (m_out) std::fclose(m_out);
    if (m_err) std::fclose(m_err);
}

void ArrayFitProcess::Write(const std::string& text)
{
    std::size_t done = 0;
    // Loops over partial writes and retries on EINTR. It stops on any other error or once the
    // input is closed. It blocks while the pipe is full and the child is not reading.
    while (m_in >= 0 && done < text.size()) {
        const ssize_t n = write(m_in, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
}

void ArrayFitProcess::CloseInput()
{
    if (m_in >= 0) close(m_in);
    m_in = -1;
}

void ArrayFitProcess::Signal(int sig)
{
    if (m_pid > 0) kill(m_pid, sig);
}

bool ArrayFitProcess::WaitForError(const std::string& text, int timeoutMs)
{
    const struct timespec pause = {0, 20 * 1000 * 1000};
    // The time allowed is counted in 20 ms sleep steps, not in wall-clock time, so the time spent
    // rereading the file is not counted.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (ReadAll(m_err).find(text) != std::string::npos) return true;
        nanosleep(&pause, nullptr);
    }
    return false;
}

bool ArrayFitProcess::WaitForInterruptHandler(int timeoutMs)
{
    const struct timespec pause = {0, 10 * 1000 * 1000};
    const std::string status = "/proc/" + std::to_string(m_pid) + "/status";
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            // SigCgt is a hex mask of the caught signals, with bit n-1 for signal n. SIGINT (2) is
            // bit 1, so a mask of 0x2 passes.
            if (line.compare(0, 7, "SigCgt:") != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ull << (SIGINT - 1))) return true;
        }
        nanosleep(&pause, nullptr);
    }
    return false;
}

ArrayFitResult ArrayFitProcess::Finish(int timeoutMs)
{
    ArrayFitResult r;
    if (m_pid <= 0) return r;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    int status = 0;
    pid_t done = 0;
    // Polls every 10 ms. Past the timeout it sends SIGKILL, then waits without WNOHANG so the
    // child is reaped.
    for (int waited = 0; (done = waitpid(m_pid, &status, WNOHANG)) == 0; waited += 10) {
        if (waited > timeoutMs) {
            r.timedOut = true;
            kill(m_pid, SIGKILL);
            done = waitpid(m_pid, &status, 0);
            break;
        }
        nanosleep(&pause, nullptr);
    }
    // Cleared so the destructor does not kill or wait on a pid that was already reaped.
    m_pid = -1;
    // A child ended by a signal, including the timeout kill, leaves exited false and exitStatus at
    // -1.
    if (done > 0 && WIFEXITED(status)) {
        r.exited = true;
        r.exitStatus = WEXITSTATUS(status);
    }
    r.out = ReadAll(m_out);
    r.err = ReadAll(m_err);
    return r;
}

ArrayFitResult RunArrayfit(const std::vector<std::string>& args, const std::string& input)
{
    ArrayFitProcess p(args);
    p.Write(input);
    p.CloseInput();
    return p.Finish();
}
