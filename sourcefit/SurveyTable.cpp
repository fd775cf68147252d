#include "SurveyTable.h"

#include <new>
#include <string>
#include <vector>

#include "CMagDataCollection.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "NumberText.h"

namespace {

// Columns of a row: where X, Y, Z, T, the direction and LINE stand (0-based), and how many a row
// needs.
struct RowLayout {
    int x, y, z, value, dirX, dirY, dirZ, line, needed;
};
constexpr RowLayout kPlainRow = {0, 1, 2, 4, -1, -1, -1, 6, 7};
constexpr RowLayout kDirectionRow = {0, 1, 2, 4, 5, 6, 7, 9, 10};

void SplitTokens(const std::string& row, std::vector<std::string>& tokens)
{
    tokens.clear();
    std::size_t pos = 0;
    for (;;) {
        pos = row.find_first_not_of(" \t\n", pos);
        if (pos == std::string::npos)
            return;
        std::size_t end = row.find_first_of(" \t\n", pos);
        tokens.push_back(row.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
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
    std::vector<std::string> tokens;
    int lineNumber = 1;  // text line of the piece being read
    bool header = true;
    bool ended = false;
    int status = 1;

    for (; ReadLinePiece(in, row, kSurveyRowLength, &ended); lineNumber += ended ? 1 : 0) {
        if (header) {
            header = false;
            continue;
        }
        // A row is text: it ends at its first NUL byte, whatever follows in the piece.
        const std::size_t nul = row.find('\0');
        if (nul != std::string::npos)
            row.resize(nul);
        if (!row.empty() && row[0] == '#')
            continue;
        SplitTokens(row, tokens);
        if (tokens.empty())
            continue;
        if (static_cast<int>(tokens.size()) < layout.needed) {
            PrintText(messages, "Line %d has %d of the %d columns needed: row skipped\n", lineNumber,
                      static_cast<int>(tokens.size()), layout.needed);
            ++summary->shortRows;
            continue;
        }

        double x = TextToDouble(tokens[layout.x].c_str());
        double y = TextToDouble(tokens[layout.y].c_str());
        double z = TextToDouble(tokens[layout.z].c_str());
        double value = TextToDouble(tokens[layout.value].c_str());
        const std::string& name = tokens[layout.line];
        double dir[3] = {options.gradientDirection[0], options.gradientDirection[1],
                         options.gradientDirection[2]};
        if (options.pointDirections) {
            dir[0] = TextToDouble(tokens[layout.dirX].c_str());
            dir[1] = TextToDouble(tokens[layout.dirY].c_str());
            dir[2] = TextToDouble(tokens[layout.dirZ].c_str());
        }

        if (current == nullptr || name != currentName) {
            if (current != nullptr)
                CloseLine(current, options.separation, collection, list, summary);
            current = new (std::nothrow) CMagGradProfile();
            if (current == nullptr) {
                PrintText(messages, "Can not create survey line %s. Stop.\n", name.c_str());
                status = 0;
                break;
            }
            current->Reset(name.substr(0, kSurveyLineNameLength).c_str());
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
