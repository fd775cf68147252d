#include "CMagQuadraticBackground.h"

#include "BackgroundPolynomial.h"
#include "NumberText.h"

CMagQuadraticBackground::CMagQuadraticBackground()
    : CMagObject(0, kQuadraticTermCount, 0, "Linear background",
                 "A*x+B*y+C*z+D+A2*x**2 + B2*y**2 + AB*x*y")
{
    SetLinearDerivativeKind(DerivAnalytic);
    SetNonlinearDerivativeKind(DerivAnalytic);
}

BackgroundState CMagQuadraticBackground::State()
{
    BackgroundState state;
    state.valid = m_valid && m_hasArrays;
    state.fieldModeFilter = m_fieldModeFilter;
    state.linearOffset = m_linearOffset;
    state.count = kQuadraticTermCount;
    state.values = state.valid ? m_linear.arrays[ParamValue].data() : nullptr;
    state.fixed = state.valid ? m_linear.fixed.data() : nullptr;
    state.falseOrigin = m_falseOrigin;
    return state;
}

double CMagQuadraticBackground::ComputeField(int mode, const double* /*context*/, double x,
                                             double y, double z, double cx, double cy, double cz,
                                             double /*fx*/, double /*fy*/, double /*fz*/,
                                             int /*index*/)
{
    return BackgroundField(State(), mode, x, y, z, cx, cy, cz);
}

int CMagQuadraticBackground::GetLinearDerivatives(int mode, const double* /*context*/, double* out,
                                                  int size, double* grad3, double x, double y,
                                                  double z, double cx, double cy, double cz,
                                                  double /*fx*/, double /*fy*/, double /*fz*/,
                                                  int /*index*/, int* count, int* offset)
{
    return BackgroundDerivatives(State(), mode, out, size, grad3, x, y, z, cx, cy, cz, count,
                                 offset);
}

void CMagQuadraticBackground::GetRowDerivatives(int mode, const double* /*context*/, double x,
                                                double y, double z, double cx, double cy, double cz,
                                                double /*fx*/, double /*fy*/, double /*fz*/,
                                                int /*index*/, DerivativeOutput* linear,
                                                DerivativeOutput* nonlinear)
{
    BackgroundRowDerivatives(State(), mode, x, y, z, cx, cy, cz, linear, nonlinear);
}

bool CMagQuadraticBackground::AddBlockField(const PointBlock& block, double* values)
{
    BackgroundBlockField(State(), block, values);
    return true;
}

bool CMagQuadraticBackground::BlockRowDerivatives(const PointBlock& block, double* rows, int rowStride)
{
    BackgroundBlockRows(State(), block, rows, rowStride);
    return true;
}

void CMagQuadraticBackground::Print(FILE* f)
{
    CMagObject::Print(f);
    const BackgroundState state = State();
    if (!state.valid) return;
    PrintBackgroundBody(f, m_fieldModeFilter, m_falseOrigin, state.values,
                        m_linear.arrays[ParamError].data(), state.fixed, state.count);
}
