#include "DipoleList.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "CMagDipole.h"
#include "CMagObjectList.h"
#include "NumberText.h"
#include "SourceModel.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool IsBlank(const std::string& line)
{
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// A decimal integer as "%d" takes it (white space, a sign, digits); false when there is none.
bool ReadInteger(const char* text, int* value, const char** end)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    *value = TextToInt(std::string(start, p).c_str());
    *end = p;
    return true;
}

// One dipole line: the position, then is_induced, fix_x, fix_y, fix_z as far as they are there.
struct DipoleLine {
    int numbers = 0;  // position numbers read, 0 to 3
    double position[3] = {0.0, 0.0, 0.0};
    int flags[4] = {0, 0, 0, 0};  // is_induced, fix_x, fix_y, fix_z
};

DipoleLine ParseDipoleLine(const char* text)
{
    DipoleLine d;
    const char* p = text;
    while (d.numbers < 3 && ReadNumber(p, &d.position[d.numbers], &p)) ++d.numbers;
    if (d.numbers < 3) return d;
    for (int& flag : d.flags)
        if (!ReadInteger(p, &flag, &p)) break;
    return d;
}

}  // namespace

int ReadDipoles(const char* fileName, CMagObjectList* list, int fieldMode, FILE* messages)
{
    std::unique_ptr<FILE, FileCloser> file(fileName ? std::fopen(fileName, "r") : nullptr);
    if (!file) {
        PrintText(messages, "Can not open file with dipoles. Stop.\n");
        return 0;
    }
    std::string line, rest;
    bool ended = false;
    for (int lineNumber = 1; ReadLinePiece(file.get(), line, kDipoleLineLength, &ended);
         ++lineNumber) {
        // The rest of a longer line; a line end alone behind a full piece adds nothing.
        bool overLong = false;
        while (!ended && ReadLinePiece(file.get(), rest, kDipoleLineLength, &ended))
            if (!rest.empty()) overLong = true;
        if (overLong) {
            PrintText(messages, "Dipole list line %d is longer than %d characters: line skipped\n",
                      lineNumber, kDipoleLineLength);
            continue;
        }
        // A line is text: it ends at its first NUL byte.
        const std::size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (IsBlank(line)) continue;

        const DipoleLine d = ParseDipoleLine(line.c_str());
        if (d.numbers < 3) {
            PrintText(messages,
                      "Dipole list line %d has %d of the 3 numbers needed: line skipped\n",
                      lineNumber, d.numbers);
            continue;
        }
        if (!std::isfinite(d.position[0]) || !std::isfinite(d.position[1]) ||
            !std::isfinite(d.position[2])) {
            PrintText(messages, "Dipole list line %d holds a position that is not finite. Stop.\n",
                      lineNumber);
            return 0;
        }
        CMagDipole* dipole = CreateStartDipole(d.flags[0] != 0 ? 1 : 0, fieldMode, d.position[0],
                                               d.position[1], d.position[2]);
        if (!dipole) {
            PrintText(messages, "Cannot create dipole object. Stop.\n");
            return 0;
        }
        for (int i = 0; i < 3; ++i)
            dipole->SetNonlinearParam(i, d.flags[i + 1] != 0 ? 1 : 0, d.position[i]);
        list->Add(dipole);
    }
    if (std::ferror(file.get())) {
        // A folder opens but cannot be read.
        PrintText(messages, "Can not open file with dipoles. Stop.\n");
        return 0;
    }
    return 1;
}
