// Writes shapes as the map program's text: a numbered point list for a file of points, line
// overlay text (a header line per polyline, then "x y" per vertex) for every other file.
#ifndef POLYTRACE_SHAPETEXTWRITER_H
#define POLYTRACE_SHAPETEXTWRITER_H

#include <cstdio>

#include "PolytraceOptions.h"

class ShapeTextWriter {
public:
    ShapeTextWriter(FILE* out, const PolytraceOptions& options);

    // One shape of a point file: "n, x, y" per vertex, n the shape's 1-based number.
    void WritePointShape(int shapeNumber, int vertexCount, const double* x, const double* y);

    // One shape of any other file: a header, then its vertices, with a new header where the next
    // vertex starts a new part. Empty parts make no polyline of their own.
    void WritePolylineShape(int vertexCount, const double* x, const double* y, int partCount,
                            const int* partStarts);

    // True once a write has failed; Error() is the errno of that failure.
    bool Failed() const { return m_failed; }
    int Error() const { return m_error; }

private:
    void Header(bool firstOfShape);
    void Check(int written);

    FILE* m_out;
    const PolytraceOptions& m_options;
    bool m_failed = false;
    int m_error = 0;
};

#endif
