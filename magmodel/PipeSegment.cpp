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
