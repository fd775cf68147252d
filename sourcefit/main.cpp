// sourcefit: fits buried magnetic sources to a survey table read on standard input.
#include <cstdio>

#include "CMagDataCollection.h"
#include "CMagObjectList.h"
#include "ConsoleControl.h"
#include "FitSequence.h"
#include "NumberText.h"
#include "SourceFitOptions.h"
#include "SurveyTable.h"

int main(int argc, char** argv)
{
    InstallInterruptHandler();
    if (argc == 1) {
        PrintSourceFitUsage(stderr, argv[0]);
        return 0;
    }
    SourceFitOptions options;
    ParseSourceFitOptions(argc, argv, &options);

    // Declared in this order so that the list releases its members before the collection does.
    CMagDataCollection collection;
    CMagObjectList objects;
    SurveyTableSummary table;
    if (!ReadSurveyTable(stdin, options, &collection, &objects, &table, stderr))
        return 0;  // error stops keep status 0: callers rely on it
    if (table.pointCount == 0) {
        PrintText(stderr, "No data rows in the survey table. Stop.\n");
        return 0;
    }
    return RunFitSequence(options, table, &collection, &objects, stdout, stderr);
}
