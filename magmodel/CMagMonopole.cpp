#include "CMagMonopole.h"

#include "MonopoleKernels.h"
#include "NumberText.h"

CMagMonopole::CMagMonopole() : CMagObject(0, 1, 3, "CMagMonopole", "monopole")
{
    SetLinearDerivativeKind(DerivAnalytic);
    SetNonlinearDerivativeKind(DerivAnalytic);
}

bool CMagMonopole::Geometry(const double* context, double x, double y, double z, double cx,
                            double cy, double cz, double point[3], double source[3]) const
{
    if (!m_valid || !m_hasArrays) return false;
    point[0] = x;
    point[1] = y;
    point[2] = z;
    if (context) {
        point[0] += context[0];
        point[1] += context[1];
        point[2] += context[2];
    }
    source[0] = NonlinearValue(0) - cx;
    source[1] = NonlinearValue(1) - cy;
    source[2] = NonlinearValue(2) - cz;
    return true;
}

double CMagMonopole::ComputeField(int mode, const double* context, double x, double y, double z,
                                  double cx, double cy, double cz, double fx, double fy,
                                  double fz, int)
{
    double p[3], s[3];
    if (!Geometry(context, x, y, z, cx, cy, cz, p, s) || ModeExcluded(mode) || mode != 1)
        return 0.0;
    const double f[3] = {fx, fy, fz};
    return LinearValue(0) * MonopoleField(p, s, f);
}

int CMagMonopole::GetLinearDerivatives(int mode, const double* context, double* out, int size,
                                       double*, double x, double y, double z, double cx,
                                       double cy, double cz, double fx, double fy, double fz,
                                       int, int* count, int* offset)
{
    double p[3], s[3];
    if (!Geometry(context, x, y, z, cx, cy, cz, p, s)) return 0;
    if (ModeExcluded(mode)) {
        if (out && size >= 1) out[0] = 0.0;
        return 0;
    }
    if (count) *count = 0;
    if (mode != 1) return 0;
    if (offset) *offset = m_linearOffset;
    if (out == nullptr || size < 1 || LinearFixed(0)) return 0;
    const double f[3] = {fx, fy, fz};
    out[0] = MonopoleField(p, s, f);
    if (count) *count = 1;
    return 1;
}

int CMagMonopole::GetNonlinearDerivatives(int mode, const double* context, double* out,
                                          int size, double* grad3, double x, double y, double z,
                                          double cx, double cy, double cz, double fx, double fy,
                                          double fz, int, int* count, int* offset)
{
    double p[3], s[3];
    if (!Geometry(context, x, y, z, cx, cy, cz, p, s)) return 0;
    if (ModeExcluded(mode)) {
        if (out && size >= 3) out[0] = out[1] = out[2] = 0.0;
        return 0;
    }
    if (mode != 1) {
        if (count) *count = 0;
        return 0;
    }
    if (out == nullptr || size < 3) return 0;
    if (offset) *offset = m_nonlinearOffset;
    const double f[3] = {fx, fy, fz};
    double g[3];
    MonopoleFieldDerivatives(p, s, LinearValue(0), f, g);
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        if (grad3) grad3[k] = g[k];
        if (!NonlinearFixed(k)) out[n++] = g[k];
    }
    if (count) *count = n;
    return 1;
}

void CMagMonopole::Print(FILE* f)
{
    CMagObject::Print(f);
    if (!m_hasArrays) return;
    PrintText(f, "Position:\n");
    const char* labels[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        if (NonlinearFixed(k))
            PrintText(f, " %s: %.3lf FIXED\n", labels[k], NonlinearValue(k));
        else
            PrintText(f, " %s: %.3lf +/- %lg\n", labels[k], NonlinearValue(k), NonlinearError(k));
    }
    PrintText(f, "Monopole Ampitude:\n");
    if (LinearFixed(0))
        PrintText(f, " M: %lg FIXED\n", LinearValue(0));
    else
        PrintText(f, " M: %lg +/- %lg\n", LinearValue(0), LinearError(0));
}
