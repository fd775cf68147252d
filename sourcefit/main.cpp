// sourcefit: fits buried magnetic sources to a survey table read on standard input.
#include <cstdio>

#include "ConsoleControl.h"
#include "SourceFitOptions.h"

int main(int argc, char** argv)
{
    InstallInterruptHandler();
    if (argc == 1) {
        PrintSourceFitUsage(stderr, argv[0]);
        return 0;
    }
    SourceFitOptions options;
    ParseSourceFitOptions(argc, argv, &options);
    return 0;
}
