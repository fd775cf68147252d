#include "SurveyTable.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "CMagDataCollection.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "NumberText.h"

namespace {

// Columns of a row: where X, Y, Z, T, the direction and LINE stand (0-based), how many a row
// needs, and how the short-row message names them.
struct RowLayout {
    int x, y, z, value, dirX, dirY, dirZ, line, needed;
    const char* columns;
};
constexpr RowLayout kPlainRow = {0, 1, 2, 4, -1, -1, -1, 6, 7,
                                 "X Y Z in 1-3, the value in 5, the line name in 7"};
constexpr RowLayout kDirectionRow = {
    0, 1, 2, 4, 5, 6, 7, 9, 10,
    "X Y Z in 1-3, the value in 5, DIR_X DIR_Y DIR_Z in 6-8, the line name in 10"};

// The number columns of a row with their names, in column order.
struct NumberColumn {
    int RowLayout::*column;
    const char* name;
};
const NumberColumn kNumberColumns[] = {
    {&RowLayout::x, "X"},         {&RowLayout::y, "Y"},         {&RowLayout::z, "Z"},
    {&RowLayout::value, "value"}, {&RowLayout::dirX, "DIR_X"}, {&RowLayout::dirY, "DIR_Y"},
    {&RowLayout::dirZ, "DIR_Z"},
};

// Where the words of a row stand, split at blanks, tabs and line feeds: they are read in place.
struct Word {
    std::size_t begin, size;
};

// The first maxWords words of row: the words after the line name are never read, and a row of
// millions of words costs no more than its text.
void SplitWords(const std::string& row, std::vector<Word>& words, std::size_t maxWords)
{
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    const std::size_t size = row.size();
    std::size_t pos = 0;
    words.clear();
    while (words.size() < maxWords) {
        while (pos < size && separator(row[pos])) ++pos;
        if (pos == size) break;
        std::size_t end = pos;
        while (end < size && !separator(row[end])) ++end;
        words.push_back({pos, end - pos});
        pos = end;
    }
}

// A line is complete: the collection and the list hold it from now on.
void CloseLine(CMagGradProfile* line, double separation, CMagDataCollection* collection,
               CMagObjectList* list, SurveyTableSummary* summary)
{
    collection->Add(line);
    list->Add(line);
    line->FitDirection();
    line->separation = separation;
    ++summary->lineCount;
}

}  // namespace

int ReadSurveyTable(FILE* in, const SourceFitOptions& options, CMagDataCollection* collection,
                    CMagObjectList* list, SurveyTableSummary* summary, FILE* messages)
{
    *summary = SurveyTableSummary();
    const RowLayout& layout = options.pointDirections ? kDirectionRow : kPlainRow;
    CMagGradProfile* current = nullptr;
    std::string currentName;
    std::string row;
    std::vector<Word> words;
    int lineNumber = 1;  // text line being read
    bool header = true;
    int status = 1;

    for (; ReadLine(in, row); ++lineNumber) {
        if (header) {
            header = false;
            continue;
        }
        // A row is text: it ends at its first NUL byte, whatever follows in the line.
        const std::size_t nul = row.find('\0');
        if (nul != std::string::npos)
            row.resize(nul);
        if (!row.empty() && row[0] == '#')
            continue;
        SplitWords(row, words, static_cast<std::size_t>(layout.needed));
        if (words.empty())
            continue;
        if (static_cast<int>(words.size()) < layout.needed) {
            PrintText(messages, "Line %d has %d of the %d columns needed (%s): row skipped\n",
                      lineNumber, static_cast<int>(words.size()), layout.needed, layout.columns);
            ++summary->shortRows;
            continue;
        }
        // Every number column must read whole as a finite number: a value read as 0, or a NaN,
        // would pass for a measurement.
        double number[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const char* badColumn = nullptr;
        int badIndex = -1;
        for (int k = 0; k < 7 && !badColumn; ++k) {
            const int column = layout.*kNumberColumns[k].column;
            if (column < 0) continue;
            const char* word = row.c_str() + words[column].begin;
            if (!ReadFiniteNumber(word, word + words[column].size, &number[k])) {
                badColumn = kNumberColumns[k].name;
                badIndex = column;
            }
        }
        if (badColumn) {
            PrintText(messages,
                      "Line %d column %d (%s): \"%s\" is not a finite number: row skipped\n",
                      lineNumber, badIndex + 1, badColumn,
                      row.substr(words[badIndex].begin, words[badIndex].size).c_str());
            ++summary->badRows;
            continue;
        }

        const double x = number[0], y = number[1], z = number[2], value = number[3];
        const std::string_view name(row.c_str() + words[layout.line].begin,
                                    words[layout.line].size);
        double dir[3] = {options.gradientDirection[0], options.gradientDirection[1],
                         options.gradientDirection[2]};
        if (options.pointDirections) {
            dir[0] = number[4];
            dir[1] = number[5];
            dir[2] = number[6];
        }

        if (current == nullptr || name != currentName) {
            if (current != nullptr)
                CloseLine(current, options.separation, collection, list, summary);
            current = new (std::nothrow) CMagGradProfile();
            if (current == nullptr) {
                PrintText(messages, "Can not create survey line %s. Stop.\n",
                          std::string(name).c_str());
                status = 0;
                break;
            }
            current->Reset(std::string(name.substr(0, kSurveyLineNameLength)).c_str());
            if (!options.fixedLineName.empty() && name == options.fixedLineName)
                summary->fixedLine = current;
            current->SetFieldMode(options.fieldMode);
            if (options.pointDirections)
                current->UsePointDirections();
            else
                current->SetDirection(dir[0], dir[1], dir[2]);
            currentName = name;
        }

        summary->sumX += x;
        summary->sumY += y;
        ++summary->pointCount;
        // Every row gets time 0, so a line's background runs over the point index.
        current->AddPoint(x, y, 0.0, value, z, dir[0], dir[1], dir[2]);
        if (value >= summary->largestValue)
            summary->largestValue = value;
    }

    if (summary->pointCount > 0) {
        summary->centroidX = summary->sumX / summary->pointCount;
        summary->centroidY = summary->sumY / summary->pointCount;
    }
    if (current != nullptr)
        CloseLine(current, options.separation, collection, list, summary);
    return status;
}
