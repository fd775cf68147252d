// Console layer of the inversion programs: the interrupt key (Ctrl-C), the iteration report, the
// one-key-press wait after an input error, the help request, the notice that the table is read
// from the terminal and the count of skipped rows.
//
// The first Ctrl-C sets the process-wide stop flag and writes "signal\n"; the handler is one-shot,
// so a second Ctrl-C ends the process. Reads of standard input are restarted, so the survey table
// is never cut short by the key. The flag is never cleared: the iteration callback returns it at
// every iteration report of the nonlinear step, which then ends.
#ifndef COMMON_CONSOLECONTROL_H
#define COMMON_CONSOLECONTROL_H

#include <csignal>
#include <cstdio>
#include <new>

class CFitProblem;

// Process-wide stop flag: 0 at start, set to 1 by OnInterrupt, never cleared.
extern volatile std::sig_atomic_t g_StopFlag;

// The stop flag as the iteration callback returns it.
int GetStopFlag();

// The SIGINT handler: stop flag := 1, then "signal\n" on standard error (async-signal-safe).
void OnInterrupt(int signalNumber);

// Installs OnInterrupt for SIGINT, one-shot and with interrupted reads restarted. Returns 1 on
// success, 0 when the handler could not be installed.
int InstallInterruptHandler();

// The iteration callback of the inversion programs: "iter=%d discrepancy=%lf\n" on standard
// error, flushed; returns the stop flag (non-zero asks the fit to stop).
int ReportIteration(CFitProblem* problem, int iteration, double rms);

// Waits for one key press on the controlling terminal (never on standard input). Returns 1 when a
// key was read, 0 at once when there is no terminal, when the process is not in the terminal's
// foreground, or on any terminal error. The key is read without echo and without line editing;
// Ctrl-C counts as a key here, so the terminal settings are always restored. terminalPath is the
// terminal device to use ("/dev/tty" for the controlling terminal).
int WaitForKeyPress(const char* terminalPath = "/dev/tty");

// The exit status of an inversion program once its run gave status: results that never reached
// out (a full disk, a closed descriptor) are lost, so then "Can not write the results to standard
// output (REASON). Stop.\n" on messages and 1.
int FinishResults(FILE* out, FILE* messages, int status);

// "Not enough memory for this run. Stop.\n" on messages, written without allocating.
void ReportMemoryExhausted(FILE* messages);

// The status of run(), or, when memory runs out anywhere in it, the stop message above and
// status 0 (an error stop), instead of an abort.
template <class Run>
int StopWhenMemoryRunsOut(FILE* messages, Run run)
{
    try {
        return run();
    } catch (const std::bad_alloc&) {
        ReportMemoryExhausted(messages);
        return 0;
    }
}

// True for "-h" and "--help", which ask for the usage text on standard output.
bool IsHelpRequest(const char* argument);

// When fd (standard input) is a terminal, says on messages that the table named by what is read
// from it and how to end it, since the program would otherwise wait without a word. Returns
// whether it said so.
bool NoteTableFromTerminal(int fd, FILE* messages, const char* what);

// After every skipped row has had its own message: one line with their number among all the
// data rows of the table; nothing when no row was skipped.
void ReportSkippedRows(FILE* messages, int skipped, int dataRows);

#endif
