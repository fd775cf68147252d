#include "PipeOverlay.h"

#include <new>
#include <string>
#include <vector>

#include "CMagSegments.h"
#include "NumberText.h"

namespace {

// Writes one overlay file through writeBody; a message names a file that could not be created or
// written completely.
template <class Body>
bool WriteOverlayFile(const std::string& fileName, FILE* messages, Body writeBody)
{
    FILE* f = std::fopen(fileName.c_str(), "w");
    if (!f) {
        PrintText(messages, "Can not create overlay file %s.\n", fileName.c_str());
        return false;
    }
    bool ok = writeBody(f);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) PrintText(messages, "Can not write overlay file %s.\n", fileName.c_str());
    return ok;
}

}  // namespace

bool WritePipeOverlay(const char* root, CMagSegments* pipe, const char* name, FILE* messages)
{
    if (!root || !pipe) return false;
    if (!name) name = "";
    const int n = 3 * (pipe->GetSegmentCount() + 1);
    std::vector<double> v;
    std::string base;
    try {
        v.assign(n, 0.0);
        base = root;
    } catch (const std::bad_alloc&) {
        return false;  // no room for the buffers: nothing written, no message
    }
    const int rt = pipe->GetVertices(v.data(), n);
    PrintText(messages, "rt=%d\n", rt);
    for (int k = 0; k < n; k += 3) PrintText(messages, "%lf %lf %lf\n", v[k], v[k + 1], v[k + 2]);

    const bool line = WriteOverlayFile(base + ".line", messages, [&](FILE* f) {
        bool ok = PrintText(f, "> UTM BLUE 0.5\n") >= 0;
        for (int k = 0; k < n; k += 3)
            if (PrintText(f, "%lf %lf\n", v[k], v[k + 1]) < 0) ok = false;
        return ok;
    });
    const bool points = WriteOverlayFile(base + ".pt", messages, [&](FILE* f) {
        bool ok = PrintText(f, "POINTS 12\n") >= 0;
        for (int k = 0; k < n; k += 3) {
            const int written =
                PrintText(f, "UTM %lf %lf 2 BLACK %.1lfm %s\n", v[k], v[k + 1], v[k + 2], name);
            if (written < 0) ok = false;
        }
        return ok;
    });
    return line && points;
}
