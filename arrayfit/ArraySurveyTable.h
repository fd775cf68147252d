// The multichannel survey table of arrayfit: after one header line, one record per text line
// whose first token begins with a digit, '-' or '+': for every channel X Y Z ALT T (with
// -SkipTsynt X Y Z ALT T Tsynt, Tsynt dropped), then LINE and optionally DATE and TIME. Every
// other line (empty, comment, text) is passed over. The whole table is one line of the array,
// named after the LINE of its first record.
#ifndef ARRAYFIT_ARRAYSURVEYTABLE_H
#define ARRAYFIT_ARRAYSURVEYTABLE_H

#include <cstdio>

#include "ArrayFitOptions.h"

class CMagArray;

// Longest LINE, DATE and TIME text kept; longer ones are cut.
constexpr int kArrayTextLength = 19;

struct ArrayTableSummary {
    int records = 0;       // records added to the array (k)
    bool oneDepth = true;  // every Z of every record equals the first one exactly
    int skippedRows = 0;   // records passed over for a value that is not a finite number
    // Every record's LINE word reads as a number: a sign of a table with more channels than -Ch.
    bool numericLineNames = true;
    int shortLine = 0;     // with ArrayTableWrongChannels: the record's text line (the header is 1)
    int shortWords = 0;    // and its number of words
};

enum ArrayTableStatus {
    ArrayTableRead = 0,       // the whole table was read
    ArrayTableWrongChannels,  // a record lacked a token from a channel's X up to its LINE
};

// Reads the table from in into array (which gets its name and the channel count at the first
// record). A record whose X, Y, Z, ALT or T does not read completely as a finite number is passed
// over with one message on messages naming its text line, channel, column and text. The record
// time is the survey time of DATE and TIME, 0.0 without DATE, without TIME or for an invalid one.
// Stops at the first record with a missing token and returns ArrayTableWrongChannels.
ArrayTableStatus ReadArraySurveyTable(FILE* in, const ArrayFitOptions& options, CMagArray* array,
                                      ArrayTableSummary* summary, FILE* messages);

#endif
