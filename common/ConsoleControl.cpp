#include "ConsoleControl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "NumberText.h"

volatile std::sig_atomic_t g_StopFlag = 0;

int GetStopFlag()
{
    return g_StopFlag;
}

void OnInterrupt(int /*signalNumber*/)
{
    g_StopFlag = 1;
    // Only async-signal-safe calls here: stdio may be in use by the interrupted code.
    static const char text[] = "signal\n";
    ssize_t written = write(2, text, sizeof text - 1);
    (void)written;
}

int InstallInterruptHandler()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second Ctrl-C takes the default action and ends the process.
    // SA_RESTART: a read interrupted by the key goes on, so the input table is read to its end.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 ? 1 : 0;
}

int ReportIteration(CFitProblem* /*problem*/, int iteration, double rms)
{
    PrintText(stderr, "iter=%d discrepancy=%lf\n", iteration, rms);
    fflush(stderr);
    return g_StopFlag;
}

int WaitForKeyPress(const char* terminalPath)
{
    if (terminalPath == nullptr)
        return 0;
    int fd = open(terminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;  // no controlling terminal: nobody to press a key
    int result = 0;
    struct termios saved;
    // A background job would be stopped by reading its terminal; it does not wait.
    pid_t foreground = tcgetpgrp(fd);
    if (isatty(fd) && tcgetattr(fd, &saved) == 0 && (foreground == -1 || foreground == getpgrp())) {
        struct termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &raw) == 0) {
            unsigned char key = 0;
            ssize_t got;
            do {
                got = read(fd, &key, 1);
            } while (got < 0 && errno == EINTR);
            result = got == 1 ? 1 : 0;
            tcsetattr(fd, TCSANOW, &saved);
        }
    }
    close(fd);
    return result;
}

int FinishResults(FILE* out, FILE* messages, int status)
{
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return status;
    // A write that failed earlier, past the stream's buffer, left errno to other calls since.
    const int error = errno != 0 ? errno : FirstWriteError();
    PrintText(messages, "Can not write the results to standard output (%s). Stop.\n",
              error != 0 ? std::strerror(error) : "write error");
    return 1;
}

void ReportMemoryExhausted(FILE* messages)
{
    std::fputs("Not enough memory for this run. Stop.\n", messages);
}

bool IsHelpRequest(const char* argument)
{
    return argument != nullptr && (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0);
}

bool NoteTableFromTerminal(int fd, FILE* messages, const char* what)
{
    if (!isatty(fd))
        return false;
    PrintText(messages, "Reading %s from the terminal: type or paste it, then end it with Ctrl-D\n", what);
    fflush(messages);
    return true;
}

void ReportSkippedRows(FILE* messages, int skipped, int dataRows)
{
    if (skipped <= 0)
        return;
    PrintText(messages, "Rows skipped: %d of %d data rows (each named above)\n", skipped, dataRows);
}
