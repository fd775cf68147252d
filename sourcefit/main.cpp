// sourcefit: fits buried magnetic sources to a survey table read on standard input.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CMagDataCollection.h"
#include "CMagObjectList.h"
#include "ConsoleControl.h"
#include "LargeBlockHeap.h"
#include "FitSequence.h"
#include "NumberText.h"
#include "SourceFitOptions.h"
#include "SurveyTable.h"

namespace {

// One run once the options are known; the exit status. Error stops keep status 0: callers rely
// on it.
int RunSourceFit(int argc, char** argv)
{
    SourceFitOptions options;
    SourceFitOptionMessages said;
    ParseSourceFitOptions(argc, argv, &options, &said);
    for (const std::string& line : said.lines)
        PrintText(stderr, "%s", line.c_str());
    if (said.stop) return 0;
    const std::string unsupported = UnsupportedOption(options);
    if (!unsupported.empty()) {
        PrintText(stderr, "%s", unsupported.c_str());
        return 0;
    }

    // Declared in this order so that the list releases its members before the collection does.
    CMagDataCollection collection;
    CMagObjectList objects;
    SurveyTableSummary table;
    if (!ReadSurveyTable(stdin, options, &collection, &objects, &table, stderr))
        return 0;
    if (table.pointCount == 0) {
        PrintText(stderr, "No data rows in the survey table. Stop.\n");
        return 0;
    }
    return RunFitSequence(options, table, &collection, &objects, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareLargeBlockHeap();
    InstallInterruptHandler();
    if (argc == 1) {
        PrintSourceFitUsage(stderr, argv[0]);
        return 0;
    }
    int status = RunSourceFit(argc, argv);
    // Results that never reached standard output are lost: that run failed.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        PrintText(stderr, "Can not write the results to standard output (%s). Stop.\n",
                  error != 0 ? std::strerror(error) : "write error");
        status = 1;
    }
    return status;
}
