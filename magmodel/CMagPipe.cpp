#include "CMagPipe.h"

#include <cmath>
#include <cstring>

#include "NumberText.h"

namespace {

const double kDegrees = 57.29577951308232;

// Same angle, bit for bit: a non-finite angle that failed once is not tried again.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void PrintParameter(FILE* f, const char* label, double value, double error, bool fixed)
{
    if (fixed)
        PrintText(f, " %s: %lg FIXED\n", label, value);
    else
        PrintText(f, " %s: %lg +/- %lg\n", label, value, error);
}

}  // namespace

CMagPipe::CMagPipe(int induced) : CMagObject(induced, 3, 6, "CMagPipe", "pipe_segment")
{
    SetLinearDerivativeKind(DerivNumeric);
    SetNonlinearDerivativeKind(DerivNumeric);
}

int CMagPipe::GetLinearCount()
{
    // Only free entries reach the fit, as the derivative and exchange operations skip fixed ones.
    if (m_induced) return LinearFixed(0) ? 0 : 1;
    return CMagObject::GetLinearCount();
}

int CMagPipe::GetLinearParams(double* buf, int size, int kind)
{
    if (!m_induced) return CMagObject::GetLinearParams(buf, size, kind);
    return GetRoleLinearParams(buf, size, kind, 1);
}

int CMagPipe::SetLinearParams(const double* buf, int size, int kind)
{
    if (!m_induced) return CMagObject::SetLinearParams(buf, size, kind);
    return SetRoleLinearParams(buf, size, kind, 1);
}

bool CMagPipe::UpdateFrame()
{
    const double D = NonlinearValue(4), I = NonlinearValue(5);
    if (m_frameKnown && SameBits(D, m_frameD) && SameBits(I, m_frameI)) return m_frameOk;
    m_frameKnown = true;
    m_frameD = D;
    m_frameI = I;
    const double centre[3] = {0.0, 0.0, 0.0};
    m_segment = PipeSegmentAlong(centre, 0.0, D, I, !m_frameReported);
    m_frameOk = m_segment.hasFrame;
    if (!m_frameOk) m_frameReported = true;
    return m_frameOk;
}

bool CMagPipe::Prepare(int mode, const double* context, double x, double y, double z, double cx,
                       double cy, double cz, double fx, double fy, double fz, Setup* s)
{
    if (!m_valid || !m_hasArrays) return false;
    if (m_fieldModeFilter != 0 && m_fieldModeFilter != mode) return false;
    if (!UpdateFrame()) return false;
    for (int k = 0; k < 3; ++k) m_segment.centre[k] = NonlinearValue(k);
    m_segment.halfLength = NonlinearValue(3);
    PreparePipePoint(m_segment, context, x, y, z, cx, cy, cz, fx, fy, fz, &s->point);
    if (m_induced) {
        const double jt = LinearValue(0);
        for (int k = 0; k < 3; ++k) s->m[k] = jt * s->point.f[k];
    } else {
        for (int k = 0; k < 3; ++k) s->m[k] = LinearValue(k);
    }
    return true;
}

double CMagPipe::ComputeField(int mode, const double* context, double x, double y, double z,
                              double cx, double cy, double cz, double fx, double fy, double fz,
                              int /*index*/)
{
    if (mode != 1 && mode != 2 && mode != 4) return 0.0;
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return 0.0;
    return PipeSegmentValue(m_segment, s.point, s.m, mode);
}

bool CMagPipe::GetFieldGradient(int mode, const double* context, double x, double y, double z,
                                double cx, double cy, double cz, double fx, double fy, double fz,
                                double grad[3])
{
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return false;
    PipeSegmentGradient(m_segment, s.point, s.m, grad);
    return true;
}

int CMagPipe::GetLinearDerivatives(int mode, const double* context, double* out, int size,
                                   double* /*grad3*/, double x, double y, double z, double cx,
                                   double cy, double cz, double fx, double fy, double fz,
                                   int /*index*/, int* count, int* offset)
{
    *count = 0;
    if (!m_valid || !m_hasArrays) return 0;
    if (m_fieldModeFilter != 0 && m_fieldModeFilter != mode) {
        for (int k = 0; k < 3 && k < size; ++k) out[k] = 0.0;
        return 0;
    }
    if (mode != 1 && mode != 2) return 0;
    if (offset) *offset = m_linearOffset;
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return 0;

    if (m_induced) {
        if (size < 1 || LinearFixed(0)) return 0;
        out[0] = PipeSegmentUnitFieldValue(m_segment, s.point, mode);
        *count = 1;
        return 1;
    }
    if (size < 3) return 0;
    double d[3];
    PipeSegmentAxisValues(m_segment, s.point, mode, d);
    for (int k = 0; k < 3; ++k)
        if (!LinearFixed(k)) out[(*count)++] = d[k];
    return 1;
}

void CMagPipe::Print(FILE* f)
{
    CMagObject::Print(f);
    if (!m_hasArrays) return;
    Report r;
    for (int i = 0; i < 6; ++i) {
        r.value[i] = NonlinearValue(i);
        r.error[i] = NonlinearError(i);
        r.fixed[i] = NonlinearFixed(i);
    }
    for (int k = 0; k < 3; ++k) {
        r.moment[k] = LinearValue(k);
        r.momentError[k] = LinearError(k);
        r.momentFixed[k] = LinearFixed(k);
    }
    PrintReport(f, m_induced, r);
}

void CMagPipe::PrintReport(FILE* f, int induced, const Report& r)
{
    PrintText(f, "Position:\n");
    static const char* const kLabels[6] = {
        "X", "Y", "Z", "Half length", "Direction declination", "Direction inclination"};
    for (int i = 0; i < 6; ++i) {
        const double scale = i >= 4 ? kDegrees : 1.0;
        PrintParameter(f, kLabels[i], r.value[i] * scale, r.error[i] * scale, r.fixed[i]);
    }
    if (induced) {
        PrintText(f, "Mag. Moment - induced only:\n");
        PrintParameter(f, "Jtotal", r.moment[0], r.momentError[0], r.momentFixed[0]);
        return;
    }
    PrintText(f, "Mag. Moment:\n");
    static const char* const kMoments[3] = {"Jx", "Jy", "Jz"};
    for (int k = 0; k < 3; ++k)
        PrintParameter(f, kMoments[k], r.moment[k], r.momentError[k], r.momentFixed[k]);
}
