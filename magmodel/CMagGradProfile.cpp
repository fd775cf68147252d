#include "CMagGradProfile.h"

#include <cmath>
#include <string>

#include "NumberText.h"

CMagGradProfile::CMagGradProfile() { Clear(); }

CMagGradProfile::~CMagGradProfile() = default;

void CMagGradProfile::AddPoint(double x, double y, double t, double value, double z, double dx,
                               double dy, double dz)
{
    CMagProfile::AddPoint(x, y, t, value, z);
    if (m_commonDirection == 0) {
        // Kept as given: the tables print the stored vectors.
        m_dx.push_back(dx);
        m_dy.push_back(dy);
        m_dz.push_back(dz);
    }
}

void CMagGradProfile::Clear()
{
    CMagProfile::Clear();
    m_dx.clear();
    m_dy.clear();
    m_dz.clear();
    m_direction[0] = 0.0;
    m_direction[1] = 0.0;
    m_direction[2] = 1.0;
    separation = 1.0;
    m_commonDirection = 1;
}

int CMagGradProfile::SetDirection(double dx, double dy, double dz)
{
    const double norm2 = dx * dx + dy * dy + dz * dz;
    if (norm2 == 0.0) return 0;
    const double norm = std::sqrt(norm2);
    m_direction[0] = dx / norm;
    m_direction[1] = dy / norm;
    m_direction[2] = dz / norm;
    m_commonDirection = 1;
    return 1;
}

int CMagGradProfile::UsePointDirections()
{
    m_commonDirection = 0;
    return 1;
}

int CMagGradProfile::GetDirection(int i, double d[3]) const
{
    if (m_commonDirection) {
        d[0] = m_direction[0];
        d[1] = m_direction[1];
        d[2] = m_direction[2];
        return 1;
    }
    if (i < 0 || static_cast<std::size_t>(i) >= m_dz.size()) return 0;
    d[0] = m_dx[i];
    d[1] = m_dy[i];
    d[2] = m_dz[i];
    return 1;
}

void CMagGradProfile::FillDirection(int i, double* context, int contextSize) const
{
    // The direction and separation need slots 3..6; a smaller context is not written past.
    if (context == nullptr || contextSize <= kContextSeparation) return;
    double d[3];
    if (!GetDirection(i, d)) return;
    context[kContextDirectionX] = d[0];
    context[kContextDirectionY] = d[1];
    context[kContextDirectionZ] = d[2];
    context[kContextSeparation] = separation;
}

int CMagGradProfile::NextPoint(double* x, double* y, double* z, double* value, int* index,
                               double* context, int contextSize, int spare)
{
    const int i = m_cursor;
    if (!CMagProfile::NextPoint(x, y, z, value, index, context, contextSize, spare)) return 0;
    FillDirection(i, context, contextSize);
    return 1;
}

int CMagGradProfile::GetPoint(int index, double* x, double* y, double* z, double* value,
                              double* context, int contextSize, int spare)
{
    if (!CMagProfile::GetPoint(index, x, y, z, value, context, contextSize, spare)) return 0;
    FillDirection(index, context, contextSize);
    return 1;
}

bool CMagGradProfile::GetColumns(Columns* columns, double* context, int contextSize)
{
    if (!m_commonDirection || !CMagProfile::GetColumns(columns, context, contextSize)) return false;
    FillDirection(0, context, contextSize);
    return true;
}

void CMagGradProfile::WriteTable(FILE* f)
{
    // The short form (no direction columns) belongs to lines whose field-mode filter is 1.
    const bool withDirections = m_fieldModeFilter != 1;
    double g[3];
    GlobalShift(g);
    std::string rows = withDirections ? "X   Y    Z   T  Line Tsynt DIR_X DIR_Y DIR_Z \n"
                                      : "X   Y    Z   T  Line Tsynt \n";
    const bool computed = !m_computed.empty();
    const char* name = m_objectName.c_str();
    for (int i = 0; i < GetCount(); ++i) {
        // "%lf  %lf  %lf  %le %s", then " %le" (or " 0") and " %lf %lf %lf" with directions.
        AppendPosition(rows, i, g);
        AppendExponent(rows, GetValue(i), 6);
        rows += ' ';
        rows += name;
        if (computed) {
            rows += ' ';
            AppendExponent(rows, GetComputedValue(i), 6);
        } else {
            rows += " 0";
        }
        if (withDirections) {
            // A point without a stored direction (per-point mode chosen after it was added)
            // shows 0 0 0.
            double d[3] = {0.0, 0.0, 0.0};
            GetDirection(i, d);
            for (const double c : d) {
                rows += ' ';
                AppendFixed(rows, c, 6);
            }
        }
        rows += '\n';
        WriteRows(f, rows, false);
    }
    WriteRows(f, rows, true);
}

void CMagGradProfile::Print(FILE* f)
{
    CMagProfile::Print(f);
    if (separation != 0.0) PrintText(f, "  Finite gradient separation %lf\n", separation);
}
