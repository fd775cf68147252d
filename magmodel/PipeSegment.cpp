#include "PipeSegment.h"

#include <cmath>

#include "PipeKernels.h"

namespace {

// A point handed out without a context has no shift and no direction.
const double kNoContext[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

inline double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

PipeSegment PipeSegmentAlong(const double centre[3], double L, double D, double I, bool report)
{
    PipeSegment s;
    for (int k = 0; k < 3; ++k) s.centre[k] = centre[k];
    s.halfLength = L;
    s.declination = D;
    s.inclination = I;
    double u[3] = {std::cos(I) * std::sin(D), std::cos(I) * std::cos(D), std::sin(I)};
    double length;
    s.hasFrame = (report ? get_rotated(u, s.frame, &length) : BuildPipeFrame(u, s.frame, &length))
                 != 0;
    return s;
}

PipeSegment PipeSegmentBetween(const double A[3], const double B[3], bool report)
{
    const double dx = B[0] - A[0], dy = B[1] - A[1], dz = B[2] - A[2];
    const double h = std::sqrt(dx * dx + dy * dy);
    const double centre[3] = {0.5 * (A[0] + B[0]), 0.5 * (A[1] + B[1]), 0.5 * (A[2] + B[2])};
    return PipeSegmentAlong(centre, 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz),
                            std::atan2(dx, dy), std::atan2(dz, h), report);
}

void PipeSegmentErrors(const double A[3], const double B[3], const double errA[3],
                       const double errB[3], double errors[6])
{
    // Every quantity depends on the vertices through the centre (A + B) / 2 or the difference
    // B - A alone, so each difference component has the variance of both vertices' together.
    double var[3];
    for (int k = 0; k < 3; ++k) {
        var[k] = errA[k] * errA[k] + errB[k] * errB[k];
        errors[k] = 0.5 * std::sqrt(var[k]);
    }
    const double d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double h2 = d[0] * d[0] + d[1] * d[1];
    const double r2 = h2 + d[2] * d[2];
    errors[3] = errors[4] = errors[5] = 0.0;
    if (r2 > 0.0) {
        // L = |d| / 2: dL/dd_k = d_k / (2 |d|).
        errors[3] = 0.5 * std::sqrt((d[0] * d[0] * var[0] + d[1] * d[1] * var[1] +
                                     d[2] * d[2] * var[2]) / r2);
        // I = atan2(dz, h): dI/dd_x = -dz dx / (h r^2), dI/dd_y = -dz dy / (h r^2),
        // dI/dd_z = h / r^2.
        if (h2 > 0.0) {
            const double h = std::sqrt(h2);
            const double gx = -d[2] * d[0] / (h * r2), gy = -d[2] * d[1] / (h * r2),
                         gz = h / r2;
            errors[5] = std::sqrt(gx * gx * var[0] + gy * gy * var[1] + gz * gz * var[2]);
        }
    }
    if (h2 > 0.0) {
        // D = atan2(dx, dy): dD/dd_x = dy / h^2, dD/dd_y = -dx / h^2.
        errors[4] = std::sqrt(d[1] * d[1] * var[0] + d[0] * d[0] * var[1]) / h2;
    }
}

void PreparePipePoint(const PipeSegment& s, const double* context, double x, double y, double z,
                      double cx, double cy, double cz, double fx, double fy, double fz,
                      PipePoint* q)
{
    if (!context) context = kNoContext;
    q->p[0] = x + context[0];
    q->p[1] = y + context[1];
    q->p[2] = z + context[2];
    q->c[0] = s.centre[0] - cx;
    q->c[1] = s.centre[1] - cy;
    q->c[2] = s.centre[2] - cz;
    // The field vector comes with its y component first; the kernels want x, y, z.
    q->f[0] = fy;
    q->f[1] = fx;
    q->f[2] = fz;
    RotateToPipeFrame(s.frame, context + 3, q->localN);
}

double PipeSegmentValue(const PipeSegment& s, const PipePoint& q, const double m[3], int mode)
{
    if (mode == 1) return PipeField(q.p, q.c, q.f, m, s.halfLength, s.frame);
    if (mode != 2 && mode != 4) return 0.0;
    double g[3];
    PipeFieldGradient(q.p, q.c, q.f, m, s.halfLength, s.frame, g);
    if (mode == 2) return Dot(g, q.localN);
    return std::sqrt(Dot(g, g));
}

void PipeSegmentGradient(const PipeSegment& s, const PipePoint& q, const double m[3],
                         double grad[3])
{
    double g[3];
    PipeFieldGradient(q.p, q.c, q.f, m, s.halfLength, s.frame, g);
    // Local axes are the rows of R: the model components are R' g.
    for (int k = 0; k < 3; ++k)
        grad[k] = s.frame[0][k] * g[0] + s.frame[1][k] * g[1] + s.frame[2][k] * g[2];
}

double PipeSegmentUnitFieldValue(const PipeSegment& s, const PipePoint& q, int mode)
{
    if (mode == 1) return PipeFieldGuarded(q.p, q.c, q.f, q.f, s.halfLength, s.frame);
    double g[3];
    PipeFieldGradient(q.p, q.c, q.f, q.f, s.halfLength, s.frame, g);
    return Dot(g, q.localN);
}

void PipeSegmentAxisValues(const PipeSegment& s, const PipePoint& q, int mode, double d[3])
{
    if (mode == 1) {
        PipeFieldByAxis(q.p, q.c, q.f, s.halfLength, s.frame, d);
        return;
    }
    double G[9];
    PipeGradientByAxis(q.p, q.c, q.f, s.halfLength, s.frame, G);
    for (int k = 0; k < 3; ++k)
        d[k] = q.localN[0] * G[k] + q.localN[1] * G[3 + k] + q.localN[2] * G[6 + k];
}

namespace {

inline void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// A local vector (rows of R are the local axes) in model axes: R' w.
inline void ToModel(const double R[3][3], const double w[3], double out[3])
{
    for (int k = 0; k < 3; ++k) out[k] = R[0][k] * w[0] + R[1][k] * w[1] + R[2][k] * w[2];
}

// The gradient along the model axes of (R a)' K (R b) at the point p.
void ModelGradientAt(const PipeSegment& s, const double p[3], const double c[3], const double a[3],
                     const double b[3], double out[3])
{
    double g[3];
    PipeFieldGradient(p, c, a, b, s.halfLength, s.frame, g);
    ToModel(s.frame, g, out);
}

// out[3 k + i]: the derivative along model axis i of (R a)' K (R e_k).
void ModelGradientByAxis(const PipeSegment& s, const PipePoint& q, const double a[3],
                         double out[9])
{
    double G[9];
    PipeGradientByAxis(q.p, q.c, a, s.halfLength, s.frame, G);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            out[3 * k + i] = s.frame[0][i] * G[k] + s.frame[1][i] * G[3 + k] +
                             s.frame[2][i] * G[6 + k];
}

// The point dipole a' T(v) b and, with grad, its gradient in v; 0 at v = 0.
double PointDipole(const double v[3], const double a[3], const double b[3], double grad[3])
{
    const double r2 = Dot(v, v);
    if (!(r2 > 0.0)) {
        if (grad) grad[0] = grad[1] = grad[2] = 0.0;
        return 0.0;
    }
    const double r = std::sqrt(r2), r5 = r2 * r2 * r;
    const double av = Dot(a, v), bv = Dot(b, v), ab = Dot(a, b);
    const double value = (3.0 * av * bv - r2 * ab) / r5;
    if (grad)
        for (int k = 0; k < 3; ++k)
            grad[k] = (3.0 * (a[k] * bv + b[k] * av) - 2.0 * v[k] * ab) / r5 -
                      5.0 * v[k] * value / r2;
    return value;
}

}  // namespace

void PipeSegmentEndDerivatives(const PipeSegment& s, const PipePoint& q, const double m[3],
                               bool withGradient, PipeSegmentEndTerms* t)
{
    for (int c = 0; c < 6; ++c) {
        t->value[c] = 0.0;
        for (int i = 0; i < 3; ++i) t->grad[c][i] = 0.0;
    }
    const double L = s.halfLength;
    if (!(L > 0.0)) return;
    const double* u = s.frame[1];
    const double r[3] = {q.p[0] - q.c[0], q.p[1] - q.c[1], q.p[2] - q.c[2]};
    // The point from the two ends.
    double toA[3], toB[3];
    for (int k = 0; k < 3; ++k) {
        toB[k] = r[k] - L * u[k];
        toA[k] = r[k] + L * u[k];
    }

    double W[3], Fm[3], Ff[3];
    ModelGradientAt(s, q.p, q.c, q.f, m, W);
    PipeFieldByAxis(q.p, q.c, q.f, L, s.frame, Fm);
    PipeFieldByAxis(q.p, q.c, m, L, s.frame, Ff);
    // Turning point, field direction and moment together by w about the centre leaves the value
    // unchanged, so turning the segment alone by w changes it by Omega . w.
    double Omega[3], t1[3], t2[3], t3[3];
    Cross(r, W, t1);
    Cross(q.f, Ff, t2);
    Cross(m, Fm, t3);
    for (int k = 0; k < 3; ++k) Omega[k] = -(t1[k] + t2[k] + t3[k]);
    double turn[3];  // d value / d axis, across the axis
    Cross(Omega, u, turn);
    const double lengthTerm = PointDipole(toB, q.f, m, nullptr) + PointDipole(toA, q.f, m, nullptr);
    for (int j = 0; j < 3; ++j) {
        // d centre / d vertex = 1/2; dL / dB_j = u_j / 2; d axis / dB_j = (e_j - u u_j) / 2L.
        const double centre = -0.5 * W[j], along = 0.5 * lengthTerm * u[j];
        const double across = turn[j] / (2.0 * L);
        t->value[j] = centre - along - across;
        t->value[3 + j] = centre + along + across;
    }
    if (!withGradient) return;

    // The gradient's point derivatives by central differences of the closed-form gradient, with
    // a step well inside the distance to the segment.
    const double along = std::fmax(-L, std::fmin(L, Dot(r, u)));
    double gap[3];
    for (int k = 0; k < 3; ++k) gap[k] = r[k] - along * u[k];
    const double distance = std::sqrt(Dot(gap, gap));
    if (!(distance > 0.0)) return;
    const double h = 1e-4 * distance;
    double H[3][3];  // H[i][k] = d W_i / d p_k
    for (int k = 0; k < 3; ++k) {
        double pPlus[3] = {q.p[0], q.p[1], q.p[2]}, pMinus[3] = {q.p[0], q.p[1], q.p[2]};
        pPlus[k] += h;
        pMinus[k] -= h;
        double gPlus[3], gMinus[3];
        ModelGradientAt(s, pPlus, q.c, q.f, m, gPlus);
        ModelGradientAt(s, pMinus, q.c, q.f, m, gMinus);
        for (int i = 0; i < 3; ++i) H[i][k] = (gPlus[i] - gMinus[i]) / (2.0 * h);
    }
    double gB[3], gA[3], WL[3];
    PointDipole(toB, q.f, m, gB);
    PointDipole(toA, q.f, m, gA);
    for (int i = 0; i < 3; ++i) WL[i] = gB[i] + gA[i];
    double Wf[9], Wm[9];  // [3 l + i] = d W_i / d f_l, d W_i / d m_l
    ModelGradientByAxis(s, q, m, Wf);
    ModelGradientByAxis(s, q, q.f, Wm);
    for (int j = 0; j < 3; ++j) {
        // The gradient turns with point, field direction and moment: turning the segment alone
        // by w changes it by w x W - H (w x r) - Wf (w x f) - Wm (w x m), with w = u x e_j.
        const double e[3] = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0};
        double w[3], wW[3], wr[3], wf[3], wm[3];
        Cross(u, e, w);
        Cross(w, W, wW);
        Cross(w, r, wr);
        Cross(w, q.f, wf);
        Cross(w, m, wm);
        for (int i = 0; i < 3; ++i) {
            double turned = wW[i];
            for (int l = 0; l < 3; ++l)
                turned -= H[i][l] * wr[l] + Wf[3 * l + i] * wf[l] + Wm[3 * l + i] * wm[l];
            const double centre = -0.5 * H[i][j], lengthPart = 0.5 * WL[i] * u[j];
            const double across = turned / (2.0 * L);
            t->grad[j][i] = centre - lengthPart - across;
            t->grad[3 + j][i] = centre + lengthPart + across;
        }
    }
}

void PipeSegmentMomentGradients(const PipeSegment& s, const PipePoint& q, double d[9],
                                double unit[3])
{
    ModelGradientByAxis(s, q, q.f, d);
    ModelGradientAt(s, q.p, q.c, q.f, q.f, unit);
}
