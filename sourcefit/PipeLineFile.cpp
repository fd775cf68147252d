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

// Up to count numbers from f, as a run of "%lf" conversions reads them: white space (line ends
// included) is skipped, and the first text that is not a number ends the reading.
std::vector<double> ReadNumbers(FILE* f, std::size_t count)
{
    std::vector<double> values;
    std::string line;
    while (values.size() < count && ReadLine(f, line)) {
        const char* at = line.c_str();
        while (values.size() < count) {
            double v;
            const char* end;
            if (!ReadNumber(at, &v, &end)) {
                // Only white space left: the numbers go on on the next line.
                while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\v' || *end == '\f')
                    ++end;
                if (*end != '\0') return values;
                break;
            }
            values.push_back(v);
            at = end;
        }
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
    if (!(L > 0.0)) {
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
