// sourcefit: fits buried magnetic sources to a survey table read on standard input.
#include <cstdio>
#include <string>

#include "CMagDataCollection.h"
#include "CMagObjectList.h"
#include "ConsoleControl.h"
#include "LargeBlockHeap.h"
#include "FitSequence.h"
#include "NumberText.h"
#include "OutputClash.h"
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
    if (said.help) {
        PrintSourceFitUsage(stdout, argv[0]);
        return 0;
    }
    for (const std::string& line : said.lines)
        PrintText(stderr, "%s", line.c_str());
    if (said.stop) return 0;
    const std::string unsupported = UnsupportedOption(options);
    if (!unsupported.empty()) {
        PrintText(stderr, "%s", unsupported.c_str());
        return 0;
    }
    // Before anything is read or written: an output must never replace an input of the run.
    const std::string clash = OutputClash(options);
    if (!clash.empty()) {
        PrintText(stderr, "%s", clash.c_str());
        return 0;
    }

    // Declared in this order so that the list releases its members before the collection does.
    CMagDataCollection collection;
    CMagObjectList objects;
    SurveyTableSummary table;
    NoteTableFromTerminal(fileno(stdin), stderr, "the survey table");
    if (!ReadSurveyTable(stdin, options, &collection, &objects, &table, stderr))
        return 0;
    const int skipped = table.shortRows + table.badRows;
    if (table.pointCount == 0) {
        ReportSkippedRows(stderr, skipped, skipped);
        PrintText(stderr, "No data rows in the survey table. Stop.\n");
        return 0;
    }
    const int status = RunFitSequence(options, table, &collection, &objects, stdout, stderr);
    // Last, where it is seen after the reports however many rows were named.
    ReportSkippedRows(stderr, skipped, table.pointCount + skipped);
    return status;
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
    const int status = StopWhenMemoryRunsOut(stderr, [&] { return RunSourceFit(argc, argv); });
    return FinishResults(stdout, stderr, status);
}
