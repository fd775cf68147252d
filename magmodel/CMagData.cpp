/*
 * Supplies the point-less defaults of a data set and the shift handling shared by all sets. The
 * three nonlinear shifts along the rows of m_axes are turned into one global vector, handed out
 * with the nonlinear values, and their derivatives are formed from the sources' position gradient.
 * GlobalShift, ShiftToGlobal and GetNonlinearDerivatives all read m_axes, so a subclass that
 * refits the axes changes every later shift vector and derivative.
 */
#include "CMagData.h"

#include <algorithm>

CMagData::CMagData() : CMagObject(0, kParameterCount, kParameterCount, "data", nullptr)
{
    for (int i = 0; i < kParameterCount; ++i) {
        SetLinearParam(i, 1, 0.0);
        SetNonlinearParam(i, 1, 0.0);
    }
}

CMagData::~CMagData() = default;

int CMagData::GetFieldMode() const { return m_fieldMode; }
void CMagData::SetFieldMode(int mode) { m_fieldMode = mode; }
int CMagData::GetCentre(double*, double*, double*) const { return 0; }
int CMagData::RewindPoints() { return 0; }

int CMagData::NextPoint(double*, double*, double*, double*, int*, double*, int, int) { return 0; }

int CMagData::GetPoint(int, double*, double*, double*, double*, double*, int, int) { return 0; }

int CMagData::GetPointCount() const { return 0; }
int CMagData::SetComputedValues(const double*, int) { return 0; }
int CMagData::HasPoints() const { return 0; }
int CMagData::GetPosition(int, double*, double*, double*) { return 0; }

int CMagData::GetBounds(double*, double*, double*, double*, double*, double*) const { return 0; }

void CMagData::WriteTable(FILE*) {}
int CMagData::GetValueRange(int, double*, double*) const { return 0; }
int CMagData::FitDirection() { return 0; }
bool CMagData::GetColumns(Columns*, double*, int) { return false; }

void CMagData::GlobalShift(double g[3]) const
{
    // Without arrays the shift counts as zero, whatever the stored values are.
    for (int k = 0; k < 3; ++k) g[k] = m_hasArrays ? NonlinearValue(k) : 0.0;
    ShiftToGlobal(g);
}

int CMagData::GetAllNonlinearValues(double* buf, int size)
{
    if (!m_hasArrays) return 0;
    CMagObject::GetAllNonlinearValues(buf, size);
    // buf[0..2] are rebuilt from the stored values, not from what the base call wrote.
    if (buf != nullptr && size >= 3) GlobalShift(buf);
    return 1;
}

int CMagData::GetNonlinearDerivatives(int, const double*, double* out, int size, double* grad3,
                                      double, double, double, double, double, double, double,
                                      double, double, int, int* count, int* offset)
{
    if (offset != nullptr) *offset = m_nonlinearOffset;
    int n = 0;
    if (grad3 != nullptr && m_hasArrays) {
        for (int k = 0; k < 3; ++k) {
            if (NonlinearFixed(k)) continue;
            // Filling stops at a missing or full buffer; count then tells how many were written.
            if (out == nullptr || n >= size) break;
            // Moving the points by +g changes the field as moving the sources by -g.
            const double d = m_axes[k][0] * grad3[0] + m_axes[k][1] * grad3[1] +
                             m_axes[k][2] * grad3[2];
            // With M the identity, grad3 = (2, 0, -1) and shift 1 fixed, out becomes {-2, 1} and
            // count 2.
            out[n++] = -d;
        }
    }
    if (count != nullptr) *count = n;
    return grad3 != nullptr && m_hasArrays ? 1 : 0;
}

void CMagData::ShiftToGlobal(double v[3]) const
{
    // A temporary is needed because each component of g reads all of v, so writing in place would
    // mix old and new values. Example: rows (0,1,0), (1,0,0), (0,0,1) and v = (5, 2, 0) give (2,
    // 5, 0).
    double g[3];
    for (int c = 0; c < 3; ++c) g[c] = v[0] * m_axes[0][c] + v[1] * m_axes[1][c] + v[2] * m_axes[2][c];
    std::copy(g, g + 3, v);
}

void CMagData::GetShiftAxes(double m[3][3]) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = m_axes[r][c];
}
