#include "ArraySurveyTable.h"

#include <string>
#include <vector>

#include "CMagArray.h"
#include "NumberText.h"
#include "SurveyTime.h"

namespace {

const char* const kColumnNames[5] = {"X", "Y", "Z", "ALT", "T"};

// The first maxTokens tokens of row: those after TIME are never read, and a row of millions of
// words costs no more than its text.
void SplitTokens(const std::string& row, std::vector<std::string>& tokens, std::size_t maxTokens)
{
    tokens.clear();
    std::size_t pos = 0;
    while (tokens.size() < maxTokens &&
           (pos = row.find_first_not_of(" \t\n", pos)) != std::string::npos) {
        const std::size_t end = row.find_first_of(" \t\n", pos);
        tokens.push_back(row.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
    }
}

bool IsRecord(const std::vector<std::string>& tokens)
{
    if (tokens.empty()) return false;
    const char c = tokens[0][0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

std::string Cut(const std::string& text) { return text.substr(0, kArrayTextLength); }

}  // namespace

ArrayTableStatus ReadArraySurveyTable(FILE* in, const ArrayFitOptions& options, CMagArray* array,
                                      ArrayTableSummary* summary, FILE* messages)
{
    *summary = ArrayTableSummary();
    const int nch = options.channels;
    const int group = options.skipTsynt ? 6 : 5;
    std::string row;
    std::vector<std::string> tokens;
    double values[5][kMaxArrayChannels];
    double firstZ = 0.0;
    // Whole lines: a long record (ten channels with Tsynt) stays one record.
    for (int lineNumber = 1; ReadLine(in, row); ++lineNumber) {
        if (lineNumber == 1) continue;  // the header
        const std::size_t nul = row.find('\0');
        if (nul != std::string::npos) row.resize(nul);
        SplitTokens(row, tokens, static_cast<std::size_t>(nch * group + 3));
        if (!IsRecord(tokens)) continue;
        if (static_cast<int>(tokens.size()) < nch * group + 1) {
            summary->shortLine = lineNumber;
            summary->shortWords = static_cast<int>(tokens.size());
            return ArrayTableWrongChannels;
        }

        bool finite = true;
        for (int c = 0; c < nch && finite; ++c) {
            for (int k = 0; k < 5; ++k) {
                const std::string& text = tokens[c * group + k];
                if (ReadFiniteNumber(text.c_str(), &values[k][c])) continue;
                PrintText(messages,
                          "Line %d: %s of channel %d is not a finite number (\"%s\"): row skipped\n",
                          lineNumber, kColumnNames[k], c + 1, text.c_str());
                finite = false;
                break;
            }
        }
        if (!finite) {
            ++summary->skippedRows;
            continue;
        }

        const std::size_t lineToken = static_cast<std::size_t>(nch * group);
        double number = 0.0;
        if (!ReadFiniteNumber(tokens[lineToken].c_str(), &number)) summary->numericLineNames = false;
        const std::string line = Cut(tokens[lineToken]);
        double time = 0.0;
        // A DATE without its TIME is no time.
        if (tokens.size() > lineToken + 2)
            time = TextToSeconds(Cut(tokens[lineToken + 1]), Cut(tokens[lineToken + 2]));

        if (summary->records == 0) {
            array->Reset(line.c_str());
            array->SetChannelCount(nch);
            firstZ = values[2][0];
        }
        array->AddRecord(values[0], values[1], time, values[4], values[2], values[3]);
        for (int c = 0; c < nch; ++c)
            if (values[2][c] != firstZ) summary->oneDepth = false;
        ++summary->records;
    }
    return ArrayTableRead;
}
