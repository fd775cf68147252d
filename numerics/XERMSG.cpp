#include "XERMSG.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The saved table behind J4SAVE: error number, control flag, unit, maximum count, number of units,
// four further units.
int g_errorTable[9] = {0, 2, 0, 10, 1, 0, 0, 0, 0};

std::string Text(const char* s, int length)
{
    if (s == nullptr || length <= 0)
        return std::string();
    std::string out(s, static_cast<std::size_t>(length));
    const std::size_t nul = out.find('\0');
    if (nul != std::string::npos)
        out.resize(nul);
    return out;
}

// The units have no destination on this platform: a line handed over is dropped.
void SendLine(int /*unit*/, const std::string& /*line*/) {}

} // namespace

int J4SAVE(const int* IWHICH, const int* IVALUE, const int* ISET)
{
    if (*IWHICH < 1 || *IWHICH > 9)
        return 0;
    const int old = g_errorTable[*IWHICH - 1];
    if (*ISET != 0)
        g_errorTable[*IWHICH - 1] = *IVALUE;
    return old;
}

void XGETUA(int* IUNITA, int* N)
{
    const int zero = 0;
    const int five = 5;
    *N = std::min(std::max(J4SAVE(&five, &zero, &zero), 0), 5);
    for (int i = 1; i <= *N; ++i) {
        const int index = (i == 1) ? 3 : i + 4;
        IUNITA[i - 1] = J4SAVE(&index, &zero, &zero);
    }
}

void FDUMP() {}

void XERHLT(const char* /*MESSG*/, int /*MESSG_LEN*/) {}

int XERPRN(const char* PREFIX, const int* NPREF, const char* MESSG, const int* NWRAP,
           int PREFIX_LEN, int MESSG_LEN)
{
    int units[5] = {0, 0, 0, 0, 0};
    int unitCount = 0;
    XGETUA(units, &unitCount);

    const std::string prefix = Text(PREFIX, std::min(std::max(*NPREF, 0), PREFIX_LEN));
    const std::string message = Text(MESSG, MESSG_LEN);
    const std::size_t wrap = static_cast<std::size_t>(std::min(std::max(*NWRAP, 16), 132));

    // "$$" forces a new line; otherwise break at the last blank that keeps the line within wrap,
    // or hard at wrap when a word is longer than a line.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < message.size()) {
        std::size_t end = message.find("$$", pos);
        std::size_t next = (end == std::string::npos) ? message.size() : end + 2;
        if (end == std::string::npos)
            end = message.size();
        if (end - pos > wrap) {
            std::size_t cut = message.rfind(' ', pos + wrap);
            if (cut == std::string::npos || cut <= pos) {
                cut = pos + wrap;
                next = cut;
            } else {
                next = cut + 1;
            }
            end = cut;
        }
        lines.push_back(prefix + message.substr(pos, end - pos));
        pos = next;
    }
    if (lines.empty())
        lines.push_back(prefix);
    for (const std::string& line : lines)
        for (int u = 0; u < unitCount; ++u)
            SendLine(units[u], line);
    return static_cast<int>(lines.size());
}

void XERMSG(const char* LIBRAR, const char* SUBROU, const char* MESSG, const int* NERR,
            const int* LEVEL, int LIBRAR_LEN, int SUBROU_LEN, int MESSG_LEN)
{
    const int nerr = *NERR;
    const int level = *LEVEL;
    if (nerr < -9999999 || nerr > 99999999 || nerr == 0 || level < -1 || level > 2) {
        const char* halt = "INVALID ERROR NUMBER OR LEVEL$$ JOB ABORT DUE TO FATAL ERROR.";
        XERHLT(halt, static_cast<int>(std::char_traits<char>::length(halt)));
        return;
    }

    const int one = 1;
    const int two = 2;
    const int zero = 0;
    const int set = 1;
    J4SAVE(&one, &nerr, &set);

    const int control = J4SAVE(&two, &zero, &zero);
    if (control != 0 || level == 2) {
        const std::string where = std::string(level == 2 ? "FATAL ERROR IN..." : "WARNING IN...") +
                                  "$$FROM LIBRARY " + Text(LIBRAR, LIBRAR_LEN) + ", ROUTINE " +
                                  Text(SUBROU, SUBROU_LEN) + ".";
        const char* prefix = " ***";
        const int prefixLength = 4;
        const int wrap = 72;
        XERPRN(prefix, &prefixLength, where.c_str(), &wrap, prefixLength,
               static_cast<int>(where.size()));
        const char* body = " *  ";
        XERPRN(body, &prefixLength, MESSG, &wrap, prefixLength, MESSG_LEN);
    }
    if (level == 2) {
        FDUMP();
        XERHLT(MESSG, MESSG_LEN);
    }
}
