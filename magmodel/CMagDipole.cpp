/*
 * Evaluates a point dipole source and its derivatives for the five field modes. Each evaluation
 * first builds a Setup: field f and moment m in x, y, z order, the offset d from source to point,
 * and the direction n and separation h from the point context. It is built through Prepare for one
 * point, or through PrepareFrame plus PreparePoint for a block of points sharing one context.
 * Value, moment (linear) and position (nonlinear) derivatives are then formed from the
 * DipoleKernels terms, and the Pack helpers keep only free parameters. An induced dipole has the
 * single linear parameter Jt with m = Jt * f; otherwise the three linear values are moment
 * components.
 */
#include "CMagDipole.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "DipoleKernels.h"
#include "NumberText.h"

namespace {

// Degrees per radian, for the angle outputs of GetMomentAngles.
const double kDegrees = 57.29577951308232;

// A point handed out without a context has no shift, direction or separation.
const double kNoContext[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// Unit moments of m1 (along y), m2 (along x) and m3 (along z), in x, y, z order.
const double kUnitMoment[3][3] = {{0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}};

// Index, in x, y, z order, of the axis that moment component k (m1, m2, m3) lies along.
const int kMomentAxis[3] = {1, 0, 2};

// out = d + t * n, used to step from the near point d to the far point d + h * n in the
// finite-difference modes.
inline void Offset(const double d[3], double t, const double n[3], double out[3])
{
    out[0] = d[0] + t * n[0];
    out[1] = d[1] + t * n[1];
    out[2] = d[2] + t * n[2];
}

inline double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The absolute gradient's direction G and size N at one point; a vanishing gradient falls back
// to G = (1, 1, 1) and N = 1, so that its derivatives stay finite.
inline double GradientDirection(const double grad[3], double G[3])
{
    G[0] = grad[0];
    G[1] = grad[1];
    G[2] = grad[2];
    double N = Norm(G);
    if (!(N > 0.0)) {
        G[0] = G[1] = G[2] = 1.0;
        N = 1.0;
    }
    return N;
}

// Fixed values are printed without an error; positions use three decimals.
void PrintPosition(FILE* f, const char* label, double value, double error, bool fixed)
{
    if (fixed)
        PrintText(f, " %s: %.3lf FIXED\n", label, value);
    else
        PrintText(f, " %s: %.3lf +/- %lg\n", label, value, error);
}

void PrintMoment(FILE* f, const char* label, double value, double error, bool fixed)
{
    if (fixed)
        PrintText(f, " %s: %lg FIXED\n", label, value);
    else
        PrintText(f, " %s: %lg +/- %lg\n", label, value, error);
}

}  // namespace

// Three linear and three nonlinear parameters, both with analytic derivatives.
CMagDipole::CMagDipole(int induced) : CMagObject(induced, 3, 3, "CMagDipole", "dipole")
{
    SetLinearDerivativeKind(DerivAnalytic);
    SetNonlinearDerivativeKind(DerivAnalytic);
}

int CMagDipole::GetLinearCount()
{
    // Only free entries reach the fit: the derivative and exchange operations skip fixed ones.
    if (m_induced) return LinearFixed(0) ? 0 : 1;
    return CMagObject::GetLinearCount();
}

int CMagDipole::GetLinearParams(double* buf, int size, int kind)
{
    // Non-induced dipoles exchange all three moment values through the base; induced ones use the
    // role-based exchange.
    if (!m_induced) return CMagObject::GetLinearParams(buf, size, kind);
    return GetRoleLinearParams(buf, size, kind, 1);
}

int CMagDipole::SetLinearParams(const double* buf, int size, int kind)
{
    if (!m_induced) return CMagObject::SetLinearParams(buf, size, kind);
    return SetRoleLinearParams(buf, size, kind, 1);
}

bool CMagDipole::Prepare(int mode, const double* context, double x, double y, double z, double cx,
                         double cy, double cz, double fx, double fy, double fz, Setup* s) const
{
    if (!PrepareFrame(mode, context, fx, fy, fz, s)) return false;
    if (!context) context = kNoContext;
    // d is the point plus the context shift, minus the source position taken relative to the
    // centre (cx, cy, cz).
    s->d[0] = x + context[0] - (NonlinearValue(0) - cx);
    s->d[1] = y + context[1] - (NonlinearValue(1) - cy);
    s->d[2] = z + context[2] - (NonlinearValue(2) - cz);
    // Bit for bit the same d gives the same powers.
    std::uint64_t now[3], kept[3];
    // Comparing raw bits treats 0.0 and -0.0 as different and a NaN offset as equal to itself, so
    // the cached powers are reused only for exactly the same d. Repeated calls at one point, such
    // as the value and then each derivative kind, reuse the stored powers.
    std::memcpy(now, s->d, sizeof now);
    std::memcpy(kept, m_powersD, sizeof kept);
    if (now[0] != kept[0] || now[1] != kept[1] || now[2] != kept[2]) {
        std::memcpy(m_powersD, s->d, sizeof m_powersD);
        m_powers = DipolePowersAt(s->d);
    }
    s->p = m_powers;
    return true;
}

bool CMagDipole::PrepareFrame(int mode, const double* context, double fx, double fy, double fz,
                              Setup* s) const
{
    // A filter of 0 accepts every mode; any other value restricts the dipole to that single mode.
    if (!m_valid || !m_hasArrays) return false;
    if (m_fieldModeFilter != 0 && m_fieldModeFilter != mode) return false;
    if (!context) context = kNoContext;
    // The field vector comes with its y component first; the kernels want x, y, z.
    s->f[0] = fy;
    s->f[1] = fx;
    s->f[2] = fz;
    if (m_induced) {
        // Induced case: the moment follows the field, scaled by Jt.
        const double jt = LinearValue(0);
        s->m[0] = jt * s->f[0];
        s->m[1] = jt * s->f[1];
        s->m[2] = jt * s->f[2];
    } else {
        // Permanent case: linear 1 is the x component and linear 0 the y component, matching
        // kUnitMoment and the Print labels.
        s->m[0] = LinearValue(1);
        s->m[1] = LinearValue(0);
        s->m[2] = LinearValue(2);
    }
    // Context entries 3..5 give the direction and entry 6 the separation, read by the gradient
    // modes.
    s->n[0] = context[3];
    s->n[1] = context[4];
    s->n[2] = context[5];
    s->h = context[6];
    return true;
}

CMagDipole::BlockPlace CMagDipole::PlaceOf(const PointBlock& b) const
{
    BlockPlace place;
    place.context = b.context ? b.context : kNoContext;
    // The source is taken relative to the block centre once, for all points of the block.
    place.source[0] = NonlinearValue(0) - b.cx;
    place.source[1] = NonlinearValue(1) - b.cy;
    place.source[2] = NonlinearValue(2) - b.cz;
    return place;
}

// Point k of a block as Prepare sets it up (the powers formed anew: they depend on d alone).
inline void CMagDipole::PreparePoint(const PointBlock& b, const BlockPlace& place, int k,
                                     Setup* s) const
{
    // Block columns are strided, so point k is entry k * stride. Example: stride 3 puts point 2 at
    // entry 6.
    const std::size_t i = static_cast<std::size_t>(k) * b.stride;
    s->d[0] = (b.x[i] - b.cx) + place.context[0] - place.source[0];
    s->d[1] = (b.y[i] - b.cy) + place.context[1] - place.source[1];
    s->d[2] = (b.z[i] - b.cz) + place.context[2] - place.source[2];
    s->p = DipolePowersAt(s->d);
}

bool CMagDipole::AddBlockField(const PointBlock& b, double* values)
{
    // The total field only; the gradient modes go point by point.
    if (b.mode != 1) return false;
    Setup s;
    // A dipole that cannot prepare contributes nothing but still reports the block as handled.
    if (!PrepareFrame(b.mode, b.context, b.fx, b.fy, b.fz, &s)) return true;  // adds 0.0
    DipoleTerms t;
    const BlockPlace place = PlaceOf(b);
    for (int k = 0; k < b.count; ++k) {
        PreparePoint(b, place, k, &s);
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleValueOnly, &t);
        // Values are added to, so the caller must have initialised them.
        values[k] += t.value;
    }
    return true;
}

bool CMagDipole::BlockRowDerivatives(const PointBlock& b, double* rows, int rowStride)
{
    if (b.mode != 1) return false;
    Setup s;
    if (!PrepareFrame(b.mode, b.context, b.fx, b.fy, b.fz, &s)) return true;
    // The point operations offer the objects the whole row as room; at most three values each.
    const int room = rowStride < 3 ? rowStride : 3;
    const BlockPlace place = PlaceOf(b);
    for (int k = 0; k < b.count; ++k) {
        PreparePoint(b, place, k, &s);
        double* row = rows + static_cast<std::size_t>(k) * rowStride;
        double values[3], grad3[3];
        int count = 0;
        if (LinearAt(b.mode, s, values, room, &count))
            PlaceValues(values, count, m_linearOffset, row, rowStride);
        // Reset because NonlinearAt in mode 5 returns 1 without touching count; the linear count
        // would otherwise be placed a second time.
        count = 0;
        if (NonlinearAt(b.mode, s, values, room, grad3, &count))
            PlaceValues(values, count, m_nonlinearOffset, row, rowStride);
    }
    return true;
}

double CMagDipole::AbsoluteFiniteGradient(const Setup& s, const double m[3])
{
    // The test !(h > 0) also catches a NaN separation.
    if (!(s.h > 0.0)) return 0.0;
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        double plus[3] = {s.d[0], s.d[1], s.d[2]};
        double minus[3] = {s.d[0], s.d[1], s.d[2]};
        // This is a central difference with total step h around d on each axis; the root of the
        // summed squares, divided by h, is the gradient's size. Example: differences 3, 0, 4 with
        // h = 2 give 5 / 2 = 2.5.
        plus[axis] += 0.5 * s.h;
        minus[axis] -= 0.5 * s.h;
        const double diff = DipoleFieldValue(plus, s.f, m) - DipoleFieldValue(minus, s.f, m);
        sum += diff * diff;
    }
    return std::sqrt(sum) / s.h;
}

double CMagDipole::ComputeField(int mode, const double* context, double x, double y, double z,
                                double cx, double cy, double cz, double fx, double fy, double fz,
                                int /*index*/)
{
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return 0.0;

    DipoleTerms t;
    // Mode 1 is the value, 2 the analytic gradient along n, 3 a forward difference over h along n,
    // 4 the size of the analytic gradient and 5 its central-difference size; any other mode gives
    // 0.0.
    switch (mode) {
    case 1:
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleValueOnly, &t);
        return t.value;
    case 2:
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithGradient, &t);
        return s.n[0] * t.grad[0] + s.n[1] * t.grad[1] + s.n[2] * t.grad[2];
    case 3: {
        if (!(s.h > 0.0)) return 0.0;
        double far[3];
        // Example: far value 10, near value 4 and h = 2 give 3.
        Offset(s.d, s.h, s.n, far);
        return (DipoleFieldValue(far, s.f, s.m) - DipoleFieldValue(s.d, s.f, s.m)) / s.h;
    }
    case 4:
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithGradient, &t);
        return Norm(t.grad);
    case 5:
        return AbsoluteFiniteGradient(s, s.m);
    default:
        return 0.0;
    }
}

int CMagDipole::PackLinear(const double sens[3], const double f[3], double* out, int size,
                           int* count) const
{
    *count = 0;
    // Since m = Jt * f, the Jt derivative is the sensitivity dotted with f.
    if (m_induced) {
        if (size < 1 || LinearFixed(0)) return 0;
        out[0] = sens[0] * f[0] + sens[1] * f[1] + sens[2] * f[2];
        *count = 1;
        return 1;
    }
    // All three slots are required even when some moments are fixed.
    if (size < 3) return 0;
    // Parameter k reads the sensitivity of its own axis. Example: with linear 1 fixed, out gets
    // {sens[1], sens[2]}, the y and z entries, and count is 2.
    for (int k = 0; k < 3; ++k)
        if (!LinearFixed(k)) out[(*count)++] = sens[kMomentAxis[k]];
    return 1;
}

void CMagDipole::PackNonlinear(const double grad3[3], double* out, int* count) const
{
    *count = 0;
    // Only free position coordinates are written; grad3 itself stays complete for the caller.
    for (int k = 0; k < 3; ++k)
        if (!NonlinearFixed(k)) out[(*count)++] = grad3[k];
}

int CMagDipole::LinearAt(int mode, const Setup& s, double* out, int size, int* count) const
{
    double sens[3];
    switch (mode) {
    case 1:
        DipoleMomentSensitivity(s.d, s.p, s.f, nullptr, sens);
        return PackLinear(sens, s.f, out, size, count);
    case 2:
        DipoleMomentSensitivity(s.d, s.p, s.f, s.n, sens);
        return PackLinear(sens, s.f, out, size, count);
    case 3: {
        if (!(s.h > 0.0)) return 0;
        double far[3], atFar[3], atNear[3];
        int nFar = 0, nNear = 0;
        Offset(s.d, s.h, s.n, far);
        // The far point's sensitivity is formed without the cached powers, which belong to d.
        DipoleMomentSensitivity(far, s.f, nullptr, sens);
        // Both sides are packed with room 3 into local buffers and only then is the caller's size
        // checked, so out is untouched when this fails.
        const int okFar = PackLinear(sens, s.f, atFar, 3, &nFar);
        DipoleMomentSensitivity(s.d, s.p, s.f, nullptr, sens);
        const int okNear = PackLinear(sens, s.f, atNear, 3, &nNear);
        if (!okFar || !okNear || nFar > size) return 0;
        // Example: packed values 8 at the far point and 2 at the near point with h = 2 give 3.
        for (int i = 0; i < nFar; ++i) out[i] = (atFar[i] - atNear[i]) / s.h;
        *count = nFar;
        return 1;
    }
    case 4: {
        // d|G|/dm = sum_c G_c dG_c/dm / N: the mode-2 sensitivity along G, divided by N.
        DipoleTerms t;
        double G[3];
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithGradient, &t);
        const double N = GradientDirection(t.grad, G);
        DipoleMomentSensitivity(s.d, s.p, s.f, G, sens);
        const int result = PackLinear(sens, s.f, out, size, count);
        for (int i = 0; i < *count; ++i) out[i] /= N;
        return result;
    }
    case 5:
        // The mode-5 value is not linear in the moment: these are its values at unit moments.
        if (m_induced) {
            if (size < 1 || LinearFixed(0)) return 0;
            // The field itself is the moment at Jt = 1.
            out[0] = AbsoluteFiniteGradient(s, s.f);
            *count = 1;
            return 1;
        }
        if (size < 3) return 0;
        for (int k = 0; k < 3; ++k)
            if (!LinearFixed(k)) out[(*count)++] = AbsoluteFiniteGradient(s, kUnitMoment[k]);
        return 1;
    default:
        return 0;
    }
}

int CMagDipole::NonlinearAt(int mode, const Setup& s, double* out, int size, double* grad3,
                            int* count) const
{
    // Mode 5 has no position derivatives: it reports success unless an induced Jt is fixed, and
    // writes neither grad3, out nor count.
    if (mode == 5) return (m_induced && LinearFixed(0)) ? 0 : 1;
    // Three slots are needed even when some coordinates are fixed.
    if (mode < 1 || mode > 5 || size < 3) return 0;

    // Moving the dipole by +e changes the field as moving the point by -e.
    DipoleTerms t;
    switch (mode) {
    case 1:
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithGradient, &t);
        // Mode 1: minus the field gradient.
        for (int j = 0; j < 3; ++j) grad3[j] = -t.grad[j];
        break;
    case 2:
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithHessian, &t);
        // Mode 2: minus the Hessian applied to n.
        for (int j = 0; j < 3; ++j)
            grad3[j] =
                -(t.hess[3 * j] * s.n[0] + t.hess[3 * j + 1] * s.n[1] + t.hess[3 * j + 2] * s.n[2]);
        break;
    case 3: {
        if (!(s.h > 0.0)) return 0;
        double far[3];
        DipoleTerms tFar;
        Offset(s.d, s.h, s.n, far);
        DipoleFieldTerms(far, s.f, s.m, DipoleWithGradient, &tFar);
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithGradient, &t);
        // Mode 3: the near gradient minus the far one, over h, which is minus the forward
        // difference of the gradient.
        for (int j = 0; j < 3; ++j) grad3[j] = (t.grad[j] - tFar.grad[j]) / s.h;
        break;
    }
    case 4: {
        double G[3];
        DipoleFieldTerms(s.d, s.p, s.f, s.m, DipoleWithHessian, &t);
        const double N = GradientDirection(t.grad, G);
        // Mode 4: minus the Hessian applied to G / N; the fallback G keeps this finite.
        for (int j = 0; j < 3; ++j)
            grad3[j] =
                -(G[0] * t.hess[3 * j] + G[1] * t.hess[3 * j + 1] + G[2] * t.hess[3 * j + 2]) / N;
        break;
    }
    }
    PackNonlinear(grad3, out, count);
    return 1;
}

int CMagDipole::GetLinearDerivatives(int mode, const double* context, double* out, int size,
                                     double* /*grad3*/, double x, double y, double z, double cx,
                                     double cy, double cz, double fx, double fy, double fz,
                                     int /*index*/, int* count, int* offset)
{
    *count = 0;
    Setup s;
    // count is already 0 when Prepare fails, and offset is written only on success.
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return 0;
    *offset = m_linearOffset;
    return LinearAt(mode, s, out, size, count);
}

int CMagDipole::GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                        double* grad3, double x, double y, double z, double cx,
                                        double cy, double cz, double fx, double fy, double fz,
                                        int /*index*/, int* count, int* offset)
{
    *count = 0;
    Setup s;
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) return 0;
    *offset = m_nonlinearOffset;
    return NonlinearAt(mode, s, out, size, grad3, count);
}

void CMagDipole::GetRowDerivatives(int mode, const double* context, double x, double y, double z,
                                   double cx, double cy, double cz, double fx, double fy,
                                   double fz, int /*index*/, DerivativeOutput* linear,
                                   DerivativeOutput* nonlinear)
{
    // All outputs are cleared first, so a failed Prepare leaves zeros.
    linear->count = 0;
    linear->offset = 0;
    nonlinear->count = 0;
    nonlinear->offset = 0;
    Setup s;
    // One Prepare serves both derivative kinds, so the powers are formed at most once per point.
    if (!Prepare(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, &s)) {
        linear->result = 0;
        nonlinear->result = 0;
        return;
    }
    linear->offset = m_linearOffset;
    linear->result = LinearAt(mode, s, linear->out, linear->size, &linear->count);
    nonlinear->offset = m_nonlinearOffset;
    nonlinear->result =
        NonlinearAt(mode, s, nonlinear->out, nonlinear->size, nonlinear->grad3, &nonlinear->count);
}

void CMagDipole::Print(FILE* f)
{
    CMagObject::Print(f);
    // Without arrays only the base part is printed.
    if (!m_hasArrays) return;
    PrintText(f, "Position:\n");
    PrintPosition(f, "X", NonlinearValue(0), NonlinearError(0), NonlinearFixed(0));
    PrintPosition(f, "Y", NonlinearValue(1), NonlinearError(1), NonlinearFixed(1));
    PrintPosition(f, "Z", NonlinearValue(2), NonlinearError(2), NonlinearFixed(2));
    if (m_induced) {
        PrintText(f, "Mag. Moment - induced only:\n");
        PrintMoment(f, "Jt", LinearValue(0), LinearError(0), LinearFixed(0));
        return;
    }
    PrintText(f, "Mag. Moment:\n");
    // Jx is linear 1 and Jy is linear 0, as in PrepareFrame.
    PrintMoment(f, "Jx", LinearValue(1), LinearError(1), LinearFixed(1));
    PrintMoment(f, "Jy", LinearValue(0), LinearError(0), LinearFixed(0));
    PrintMoment(f, "Jz", LinearValue(2), LinearError(2), LinearFixed(2));
    const double m1 = LinearValue(0), m2 = LinearValue(1), m3 = LinearValue(2);
    PrintText(f, "Total mag. moment: %lg\n", std::sqrt(m1 * m1 + m2 * m2 + m3 * m3));
}

void CMagDipole::GetMomentAngles(double fx, double fy, double fz, double azimuth, double* Jt,
                                 double* INCL, double* DECL, double* ANGL)
{
    // Without arrays the outputs are left as they were.
    if (!m_hasArrays) return;
    // Induced case: the angles come from the field components, and ANGL is 0.
    if (m_induced) {
        *Jt = LinearValue(0);
        *INCL = std::asin(fz) * kDegrees;
        *DECL = std::atan2(fy, fx) * kDegrees - 90.0 + azimuth;
        *ANGL = 0.0;
        return;
    }
    // The moment's size gives Jt, and its inclination comes from m3 over that size.
    const double m1 = LinearValue(0), m2 = LinearValue(1), m3 = LinearValue(2);
    const double M = std::sqrt(m1 * m1 + m2 * m2 + m3 * m3);
    *Jt = M;
    *INCL = std::asin(m3 / M) * kDegrees;
    *DECL = std::atan2(m2, m1) * kDegrees - 90.0 + azimuth;
    // Rounding can carry the cosine of a moment along the field just past 1.
    double c = (fx * m1 + fy * m2 + fz * m3) / M;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    *ANGL = std::acos(c) * kDegrees;
}
