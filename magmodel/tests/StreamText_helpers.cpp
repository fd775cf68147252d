#include "StreamText_helpers.h"

std::string CaptureText(const std::function<void(FILE*)>& writer)
{
    FILE* f = std::tmpfile();
    if (f == nullptr) return "<no temporary file>";
    writer(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return text;
}
