// arrayfit: fits one buried dipole or monopole to the multichannel survey table of a towed sensor
// array read on standard input.
#include <cstdio>
#include <string>

#include "ArrayFitOptions.h"
#include "ArrayFitSequence.h"
#include "ConsoleControl.h"
#include "LargeBlockHeap.h"
#include "NumberText.h"

int main(int argc, char** argv)
{
    PrepareLargeBlockHeap();
    InstallInterruptHandler();
    if (argc == 1) {
        PrintArrayFitUsage(stderr, argv[0]);
        return 0;
    }
    ArrayFitOptions options;
    const std::string stop = ParseArrayFitOptions(argc, argv, &options);
    if (options.help) {
        PrintArrayFitUsage(stdout, argv[0]);
        return 0;
    }
    if (!stop.empty()) {
        PrintText(stderr, "%s", stop.c_str());
        return 0;  // error stops keep status 0: callers rely on it
    }
    NoteTableFromTerminal(fileno(stdin), stderr, "the multichannel table");
    const int status = StopWhenMemoryRunsOut(stderr, [&] {
        return RunArrayFit(options, stdin, stdout, stderr, [] { WaitForKeyPress(); });
    });
    return FinishResults(stdout, stderr, status);
}
