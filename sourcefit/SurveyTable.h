// The survey table of sourcefit: text rows of X Y Z - T - LINE (with per-point directions
// X Y Z - T DIR_X DIR_Y DIR_Z - LINE) after one header line, read into one survey line per run of
// rows with the same LINE name.
#ifndef SOURCEFIT_SURVEYTABLE_H
#define SOURCEFIT_SURVEYTABLE_H

#include <cstdio>

#include "SourceFitOptions.h"

class CMagDataCollection;
class CMagGradProfile;
class CMagObjectList;

// Values gathered while the table is read.
struct SurveyTableSummary {
    int pointCount = 0;        // data rows taken (k)
    double sumX = 0.0;
    double sumY = 0.0;
    double centroidX = 0.0;    // sumX / k; 0 when no row was taken
    double centroidY = 0.0;    // sumY / k; 0 when no row was taken
    double largestValue = -1e30;  // largest observed T
    int lineCount = 0;         // survey lines added to the collection and the list
    // The last line whose name equals the -FixedLine name; null when none does. It is held by the
    // collection and the list like every line.
    CMagGradProfile* fixedLine = nullptr;
    int shortRows = 0;         // rows skipped for having too few columns
    int badRows = 0;           // rows skipped for a number column that is no finite number
};

// Longest survey-line name kept as the line's object name; the whole LINE text still decides
// where one line ends and the next begins.
constexpr int kSurveyLineNameLength = 79;

// Reads the table from in, one whole text line per row: the first row is a header; a row ends at
// its first NUL byte; rows starting with '#' and rows without tokens are passed over. A row with
// fewer columns than the layout needs, or whose X, Y, Z, value or direction column does not read
// whole as a finite number, is skipped with one message on messages naming its text line; it
// neither counts as data nor closes the current line. Each new LINE name closes the current line
// (added to the collection and the list, shift axes fitted, separation set) and opens a new
// CMagGradProfile in the options' field mode and direction. Returns 1, or 0 after a "... Stop."
// message when a line could not be created.
int ReadSurveyTable(FILE* in, const SourceFitOptions& options, CMagDataCollection* collection,
                    CMagObjectList* list, SurveyTableSummary* summary, FILE* messages);

#endif
