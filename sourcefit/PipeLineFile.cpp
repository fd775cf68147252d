#include "PipeLineFile.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CMagSegments.h"
#include "NumberText.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Metres: end points closer than this coincide.
constexpr double kShortestPipeLine = 0.001;

// The longest word read: far more than any number needs, so that a file without white space
// (or /dev/zero) cannot make the reader grow.
constexpr std::size_t kLongestWord = 4096;

bool IsWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Up to count numbers from f, as a run of "%lf" conversions reads them: white space (line ends
// included) is skipped, and the first text that is not a number ends the reading. Only the words
// needed are read; the text ends at its first NUL byte.
std::vector<double> ReadNumbers(FILE* f, std::size_t count)
{
    std::vector<double> values;
    std::string word;
    int c = std::fgetc(f);
    while (values.size() < count) {
        while (c != EOF && IsWhiteSpace(c)) c = std::fgetc(f);
        word.clear();
        while (c != EOF && c != '\0' && !IsWhiteSpace(c) && word.size() < kLongestWord) {
            word.push_back(static_cast<char>(c));
            c = std::fgetc(f);
        }
        // An overlong word is no number.
        if (word.empty() || word.size() == kLongestWord) break;
        // A word may hold several numbers ("1-2" reads as 1 and -2), as the conversions read.
        const char* at = word.c_str();
        while (values.size() < count && *at != '\0') {
            double v;
            const char* end;
            if (!ReadNumber(at, &v, &end)) return values;
            values.push_back(v);
            at = end;
        }
        if (c == '\0') break;
    }
    return values;
}

}  // namespace

bool ReadPipeLine(CMagSegments* pipe, const char* fileName, double depth, int N, FILE* messages)
{
    std::unique_ptr<FILE, FileCloser> file(fileName ? std::fopen(fileName, "r") : nullptr);
    if (!file) {
        PrintText(messages, "Can not open pipe line parameters. Stop.\n");
        return false;
    }
    // x1 y1 q x2 y2: the third number is skipped.
    const std::vector<double> v = ReadNumbers(file.get(), 5);
    file.reset();
    if (v.size() < 5) {
        PrintText(messages, "Can not read all pipe line parameters. Stop.\n");
        return false;
    }
    const double x1 = v[0], y1 = v[1], x2 = v[3], y2 = v[4];
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
        PrintText(messages, "Pipe line end points are not finite numbers. Stop.\n");
        return false;
    }
    const double L = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    // Points too far apart overflow the length (and every vertex and field with it); points less
    // than a millimetre apart give no pipe direction worth fitting, and far enough under that the
    // squares underflow to 0.
    if (!std::isfinite(L)) {
        PrintText(messages, "Pipe line end points are too far apart. Stop.\n");
        return false;
    }
    if (!(L >= kShortestPipeLine)) {
        PrintText(messages, "Pipe line end points coincide. Stop.\n");
        return false;
    }
    if (!pipe || N < 1) return false;
    const double s = L / N;
    PrintText(messages, "seg_len = %lg\n", s);
    std::vector<double> vertices;
    vertices.reserve(3 * (N + 1));
    for (int i = 0; i <= N; ++i) {
        vertices.push_back(x1 + i * s * (x2 - x1) / L);
        vertices.push_back(y1 + i * s * (y2 - y1) / L);
        vertices.push_back(depth);
    }
    pipe->SetNonlinearParams(vertices.data(), static_cast<int>(vertices.size()), ParamValue);
    return true;
}
