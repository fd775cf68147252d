#include "ShapeTextWriter.h"

#include <cerrno>

#include "NumberText.h"

ShapeTextWriter::ShapeTextWriter(FILE* out, const PolytraceOptions& options)
    : m_out(out), m_options(options)
{
}

void ShapeTextWriter::Check(int written)
{
    if (written < 0 && !m_failed) {
        m_failed = true;
        m_error = errno;
    }
}

void ShapeTextWriter::WritePointShape(int shapeNumber, int vertexCount, const double* x,
                                      const double* y)
{
    // Ten significant digits keep millimetres of UTM northings; six would round them to metres.
    for (int j = 0; j < vertexCount && !m_failed; ++j)
        Check(PrintText(m_out, "%d, %.10lg, %.10lg\n", shapeNumber, x[j] + m_options.xfalse,
                        y[j] + m_options.yfalse));
}

void ShapeTextWriter::Header(bool firstOfShape)
{
    // Overlay files in use have both forms: a shape's first header with a blank before the line
    // end, a part break's header without; the map program reads either.
    Check(PrintText(m_out, firstOfShape ? "> %s %s %lg \n" : "> %s %s %lg\n",
                    PolytraceModeName(m_options), m_options.colour.c_str(), m_options.thickness));
}

void ShapeTextWriter::WritePolylineShape(int vertexCount, const double* x, const double* y,
                                         int partCount, const int* partStarts)
{
    Header(true);
    const char* vertexFormat = m_options.utm ? "%.2lf %.2lf\n" : "%.9lf %.9lf\n";
    int k = 1;  // the next part whose start is still ahead
    for (int j = 0; j < vertexCount && !m_failed; ++j) {
        Check(PrintText(m_out, vertexFormat, x[j] + m_options.xfalse, y[j] + m_options.yfalse));
        if (j + 1 == vertexCount)
            break;
        // Every start at or before the next vertex is passed, so that an empty part (a start
        // equal to the next one) cannot hold back the breaks after it.
        bool breaks = false;
        for (; k < partCount && partStarts[k] <= j + 1; ++k)
            breaks = breaks || partStarts[k] == j + 1;
        if (breaks)
            Header(false);
    }
}
