#include "CMagPipe.h"

#include <cmath>
#include <cstring>

#include "NumberText.h"
#include "PipeKernels.h"

namespace {

const double kDegrees = 57.29577951308232;

// A point handed out without a context has no shift and no direction.
const double kNoContext[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// Same angle, bit for bit: a non-finite angle that failed once is not tried again.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The unit axis of declination D (from y toward x) and inclination I (down).
void AxisOf(double D, double I, double u[3])
{
    u[0] = std::cos(I) * std::sin(D);
    u[1] = std::cos(I) * std::cos(D);
    u[2] = std::sin(I);
}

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

int CMagPipe::GetLinearCount() { return m_induced ? 1 : 3; }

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
    double u[3];
    AxisOf(D, I, u);
    double length;
    m_frameOk = (m_frameReported ? BuildPipeFrame(u, m_frame, &length)
                                 : get_rotated(u, m_frame, &length)) != 0;
    if (!m_frameOk) m_frameReported = true;
    return m_frameOk;
}

int CMagPipe::BuildFrame(double D, double I, double R[3][3])
{
    double u[3];
    AxisOf(D, I, u);
    double length;
    return BuildPipeFrame(u, R, &length);
}

void CMagPipe::UseFrame(const double R[3][3])
{
    if (!m_hasArrays) return;
    std::memcpy(m_frame, R, sizeof m_frame);
    m_frameD = NonlinearValue(4);
    m_frameI = NonlinearValue(5);
    m_frameKnown = true;
    m_frameOk = true;
}

bool CMagPipe::Prepare(int mode, const double* context, double x, double y, double z, double cx,
                       double cy, double cz, double fx, double fy, double fz, Setup* s)
{
    if (!m_valid || !m_hasArrays) return false;
    if (m_fieldModeFilter != 0 && m_fieldModeFilter != mode) return false;
    if (!UpdateFrame()) return false;
    if (!context) context = kNoContext;

    s->p[0] = x + context[0];
    s->p[1] = y + context[1];
    s->p[2] = z + context[2];
    s->c[0] = NonlinearValue(0) - cx;
    s->c[1] = NonlinearValue(1) - cy;
    s->c[2] = NonlinearValue(2) - cz;
    s->L = NonlinearValue(3);
    // The field vector comes with its y component first; the kernels want x, y, z.
    s->f[0] = fy;
    s->f[1] = fx;
    s->f[2] = fz;
    if (m_induced) {
        const double jt = LinearValue(0);
        for (int k = 0; k < 3; ++k) s->m[k] = jt * s->f[k];
    } else {
        for (int k = 0; k < 3; ++k) s->m[k] = LinearValue(k);
    }
    RotateToPipeFrame(m_frame, context + 3, s->localN);
    return true;
}

double CMagPipe::ComputeField(int mode, const double* context, double x, double y, double z,
                              double cx, double cy, double cz, double fx, double fy, double fz,
                              int /*index*/)
{
    if (mode != 1 && mode != 2 && mode != 4) return 0.0;
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return 0.0;
    if (mode == 1) return PipeField(s.p, s.c, s.f, s.m, s.L, m_frame);
    double g[3];
    PipeFieldGradient(s.p, s.c, s.f, s.m, s.L, m_frame, g);
    if (mode == 2) return Dot(g, s.localN);
    return std::sqrt(Dot(g, g));
}

bool CMagPipe::GetFieldGradient(int mode, const double* context, double x, double y, double z,
                                double cx, double cy, double cz, double fx, double fy, double fz,
                                double grad[3])
{
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return false;
    double g[3];
    PipeFieldGradient(s.p, s.c, s.f, s.m, s.L, m_frame, g);
    // Local axes are the rows of R: the model components are R' g.
    for (int k = 0; k < 3; ++k)
        grad[k] = m_frame[0][k] * g[0] + m_frame[1][k] * g[1] + m_frame[2][k] * g[2];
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
        if (mode == 1) {
            out[0] = PipeFieldGuarded(s.p, s.c, s.f, s.f, s.L, m_frame);
        } else {
            double g[3];
            PipeFieldGradient(s.p, s.c, s.f, s.f, s.L, m_frame, g);
            out[0] = Dot(g, s.localN);
        }
        *count = 1;
        return 1;
    }
    if (size < 3) return 0;
    double d[3];
    if (mode == 1) {
        PipeFieldByAxis(s.p, s.c, s.f, s.L, m_frame, d);
    } else {
        double G[9];
        PipeGradientByAxis(s.p, s.c, s.f, s.L, m_frame, G);
        for (int k = 0; k < 3; ++k)
            d[k] = s.localN[0] * G[k] + s.localN[1] * G[3 + k] + s.localN[2] * G[6 + k];
    }
    for (int k = 0; k < 3; ++k)
        if (!LinearFixed(k)) out[(*count)++] = d[k];
    return 1;
}

void CMagPipe::Print(FILE* f)
{
    CMagObject::Print(f);
    if (!m_hasArrays) return;
    PrintText(f, "Position:\n");
    static const char* const kLabels[6] = {
        "X", "Y", "Z", "Half length", "Direction declination", "Direction inclination"};
    for (int i = 0; i < 6; ++i) {
        const double scale = i >= 4 ? kDegrees : 1.0;
        PrintParameter(f, kLabels[i], NonlinearValue(i) * scale, NonlinearError(i) * scale,
                       NonlinearFixed(i));
    }
    if (m_induced) {
        PrintText(f, "Mag. Moment - induced only:\n");
        PrintParameter(f, "Jtotal", LinearValue(0), LinearError(0), LinearFixed(0));
        return;
    }
    PrintText(f, "Mag. Moment:\n");
    static const char* const kMoments[3] = {"Jx", "Jy", "Jz"};
    for (int k = 0; k < 3; ++k)
        PrintParameter(f, kMoments[k], LinearValue(k), LinearError(k), LinearFixed(k));
}
