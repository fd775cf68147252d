#include "CMagProfile.h"

#include <cmath>
#include <string>
#include <vector>

#include "NumberText.h"
#include "SolveL1.h"

namespace {

const double kDegreesPerRadian = 57.29577951308232;

// Straight line value ~ a * t + b in the L1 sense; false when the solver could not run.
bool FitLineL1(const std::vector<double>& design, const std::vector<double>& values, double coef[2])
{
    char text[kL1TextSize];
    const int m = static_cast<int>(values.size());
    return SolveL1(m, 2, design.data(), values.data(), coef, nullptr, nullptr, nullptr, nullptr,
                   nullptr, text) != 0;
}

}  // namespace

CMagProfile::CMagProfile()
{
    SetLinearDerivativeKind(DerivNumeric);
    SetNonlinearDerivativeKind(DerivNumeric);
    Clear();
}

CMagProfile::~CMagProfile() = default;

int CMagProfile::GetCount() const { return static_cast<int>(m_t.size()); }
double CMagProfile::GetX(int i) const { return m_x[i]; }
double CMagProfile::GetY(int i) const { return m_y[i]; }
double CMagProfile::GetTimeOffset(int i) const { return m_t[i]; }
double CMagProfile::GetTime(int i) const { return m_timeOrigin + m_t[i]; }
double CMagProfile::GetValue(int i) const { return m_value[i]; }
double CMagProfile::GetZ(int i) const { return m_z[i]; }
double CMagProfile::GetComputedValue(int i) const { return m_computed[i]; }

int CMagProfile::ApplyDrift()
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) m_value[i] += m_driftOffset + m_driftRate * m_t[i];
    return n;
}

int CMagProfile::GetCentre(double* x, double* y, double* z) const
{
    if (x) *x = m_cx;
    if (y) *y = m_cy;
    if (z) *z = m_cz;
    return 1;
}

int CMagProfile::RewindPoints()
{
    m_cursor = 0;
    return 1;
}

bool CMagProfile::FillPoint(int i, double* x, double* y, double* z, double* value, double* context,
                            int contextSize)
{
    if (i < 0 || i >= GetCount()) return false;
    if (x) *x = GetX(i);
    if (y) *y = GetY(i);
    if (z) *z = GetZ(i);
    if (value) *value = GetValue(i);
    GetAllNonlinearValues(context, contextSize);
    return true;
}

int CMagProfile::NextPoint(double* x, double* y, double* z, double* value, int* index,
                           double* context, int contextSize, int)
{
    if (!FillPoint(m_cursor, x, y, z, value, context, contextSize)) return 0;
    if (index) *index = m_cursor;
    ++m_cursor;
    return 1;
}

int CMagProfile::GetPoint(int index, double* x, double* y, double* z, double* value,
                          double* context, int contextSize, int)
{
    return FillPoint(index, x, y, z, value, context, contextSize) ? 1 : 0;
}

int CMagProfile::GetPointCount() const { return GetCount(); }

bool CMagProfile::GetColumns(Columns* columns, double* context, int contextSize)
{
    columns->x = m_x.data();
    columns->y = m_y.data();
    columns->z = m_z.data();
    columns->value = m_value.data();
    columns->count = GetCount();
    GetAllNonlinearValues(context, contextSize);
    return true;
}

int CMagProfile::SetComputedValues(const double* values, int alsoObserved)
{
    if (values == nullptr) return 0;
    const std::size_t n = m_value.size();
    m_computed.assign(values, values + n);
    if (alsoObserved) m_value.assign(values, values + n);
    return 1;
}

int CMagProfile::HasPoints() const { return GetCount() > 0 ? 1 : 0; }

int CMagProfile::GetPosition(int index, double* x, double* y, double* z)
{
    return GetPoint(index, x, y, z, nullptr, nullptr, 0, 0);
}

int CMagProfile::GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                           double* zmax) const
{
    if (xmin) *xmin = m_xmin;
    if (xmax) *xmax = m_xmax;
    if (ymin) *ymin = m_ymin;
    if (ymax) *ymax = m_ymax;
    if (zmin) *zmin = m_zmin;
    if (zmax) *zmax = m_zmax;
    return 1;
}

void CMagProfile::WriteTable(FILE* f)
{
    double g[3];
    GlobalShift(g);
    std::string rows = "X   Y    Z   T  Line Tsynt\n";
    const bool computed = !m_computed.empty();
    const char* name = m_objectName.c_str();
    for (int i = 0; i < GetCount(); ++i) {
        // "%lf  %lf  %lf  %lf %s", then " %lf" with the computed values.
        AppendPosition(rows, i, g);
        AppendFixed(rows, GetValue(i), 6);
        rows += ' ';
        rows += name;
        if (computed) {
            rows += ' ';
            AppendFixed(rows, GetComputedValue(i), 6);
        }
        rows += '\n';
        WriteRows(f, rows, false);
    }
    WriteRows(f, rows, true);
}

void CMagProfile::AppendPosition(std::string& rows, int i, const double g[3]) const
{
    AppendFixed(rows, GetX(i) + g[0], 6);
    rows += "  ";
    AppendFixed(rows, GetY(i) + g[1], 6);
    rows += "  ";
    AppendFixed(rows, GetZ(i) + g[2], 6);
    rows += "  ";
}

void CMagProfile::WriteRows(FILE* f, std::string& rows, bool all)
{
    // A table goes out in pieces of about a megabyte, not row by row.
    const std::size_t kPiece = 1 << 20;
    if (!all && rows.size() < kPiece) return;
    if (f && !rows.empty()) WriteText(f, rows.data(), rows.size());
    rows.clear();
}

int CMagProfile::GetValueRange(int which, double* min, double* max) const
{
    if (min == nullptr || max == nullptr) return 0;
    const std::vector<double>& column = which == 0 ? m_value : m_computed;
    if (column.empty()) return 1;
    double lo = column[0], hi = column[0];
    for (std::size_t i = 1; i < column.size(); ++i) {
        const double v = column[i];
        if (v >= hi) hi = v;
        if (v < lo) lo = v;
    }
    *min = lo;
    *max = hi;
    return 1;
}

int CMagProfile::FitDirection()
{
    const int n = GetCount();
    if (n < 2) return 0;
    std::vector<double> design(2 * static_cast<std::size_t>(n));
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i) {
        t[i] = GetFiducial(i);
        design[2 * i] = t[i];
        design[2 * i + 1] = 1.0;
    }
    double cx[2], cy[2];
    if (!FitLineL1(design, m_x, cx)) return 0;
    if (!FitLineL1(design, m_y, cy)) return 0;
    const double dx = (cx[0] * t[n - 1] + cx[1]) - (cx[0] * t[0] + cx[1]);
    const double dy = (cy[0] * t[n - 1] + cy[1]) - (cy[0] * t[0] + cy[1]);
    const double length = std::sqrt(dx * dx + dy * dy);
    // A closed track has no direction; a non-finite fit gives none either.
    if (length == 0.0 || !std::isfinite(length)) return 0;
    const double ux = dx / length, uy = dy / length;
    const double axes[3][3] = {{ux, uy, 0.0}, {uy, -ux, 0.0}, {0.0, 0.0, 1.0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_axes[r][c] = axes[r][c];
    return 1;
}

double CMagProfile::ComputeField(int, const double*, double, double, double, double, double,
                                 double, double, double, double, int index)
{
    if (index < 0 || index >= GetCount()) return 0.0;
    return LinearValue(0) + LinearValue(1) * GetFiducial(index);
}

int CMagProfile::GetLinearDerivatives(int, const double*, double* out, int size, double*, double,
                                      double, double, double, double, double, double, double,
                                      double, int index, int* count, int* offset)
{
    if (count) *count = 0;
    if (index < 0 || index >= GetCount()) return 0;
    if (offset) *offset = m_linearOffset;
    int n = 0;
    const double column[2] = {1.0, GetFiducial(index)};
    for (int k = 0; k < 2; ++k) {
        if (LinearFixed(k)) continue;
        if (out == nullptr || n >= size) break;
        out[n++] = column[k];
    }
    if (count) *count = n;
    return 1;
}

int CMagProfile::ContributesToModel()
{
    const bool quiet = LinearFixed(0) && LinearFixed(1) && LinearValue(0) == 0.0 &&
                       LinearValue(1) == 0.0;
    return quiet ? 0 : 1;
}

void CMagProfile::PrintParameter(FILE* f, const char* label, bool linear, int i)
{
    const bool fixed = linear ? LinearFixed(i) : NonlinearFixed(i);
    const double value = linear ? LinearValue(i) : NonlinearValue(i);
    const double error = linear ? LinearError(i) : NonlinearError(i);
    if (fixed) PrintText(f, "%s%lg FIXED\n", label, value);
    else PrintText(f, "%s%lg +/- %lg\n", label, value, error);
}

void CMagProfile::Print(FILE* f)
{
    CMagObject::Print(f);
    PrintText(f, "Azimuth=%lg\n", 90.0 - std::atan2(m_axes[0][1], m_axes[0][0]) * kDegreesPerRadian);
    PrintText(f, "N vector %lg %lg %lg\n", m_axes[0][0], m_axes[0][1], m_axes[0][2]);
    PrintText(f, "Linear profile background: B+A*t (or fiducial)\n");
    PrintParameter(f, " B=", true, 0);
    PrintParameter(f, " A=", true, 1);
    PrintParameter(f, "X-shift = ", false, 0);
    PrintParameter(f, "Y-shift = ", false, 1);
    PrintParameter(f, "Z-shift = ", false, 2);
}

void CMagProfile::AddPoint(double x, double y, double t, double value, double z)
{
    if (m_value.empty()) {
        m_xmin = m_xmax = x;
        m_ymin = m_ymax = y;
        m_zmin = m_zmax = z;
    } else {
        if (x <= m_xmin) m_xmin = x;
        if (x > m_xmax) m_xmax = x;
        if (y <= m_ymin) m_ymin = y;
        if (y > m_ymax) m_ymax = y;
        if (z <= m_zmin) m_zmin = z;
        if (z > m_zmax) m_zmax = z;
    }
    m_x.push_back(x);
    m_y.push_back(y);
    m_z.push_back(z);
    m_t.push_back(t - m_timeOrigin);
    m_value.push_back(value);
    m_cx = (m_xmin + m_xmax) * 0.5;
    m_cy = (m_ymin + m_ymax) * 0.5;
    m_cz = (m_zmin + m_zmax) * 0.5;
}

void CMagProfile::Clear()
{
    m_x.clear();
    m_y.clear();
    m_z.clear();
    m_t.clear();
    m_value.clear();
    m_computed.clear();
    m_cursor = 0;
    m_xmin = m_xmax = m_ymin = m_ymax = m_zmin = m_zmax = 0.0;
    m_cx = m_cy = m_cz = 0.0;
}

void CMagProfile::Reset(const char* name)
{
    Clear();
    SetObjectName(name);
}

double CMagProfile::GetFiducial(int i) const
{
    if (m_t.empty() || m_t.front() == m_t.back()) return static_cast<double>(i);
    return m_t[i];
}
