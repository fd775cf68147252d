#include "PipeKernels.h"

#include <cmath>
#include <cstdio>

namespace {

// Below this rho^4 the 1/rho^4 forms cancel too much; beyond an end the axis values take over.
const double kAxisGuard = 1e-14;

// A symmetric 3 x 3 tensor in local axes.
struct Tensor {
    double xx, yy, zz, xy, xz, yz;
};

const Tensor kZeroTensor = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// The tensor's derivatives along the local axes x, y, z.
struct TensorGradient {
    Tensor d[3];
};

// The local point, mirrored to y >= 0, and what the mirror does to the odd entries.
struct LocalPoint {
    double x, y, z;
    double rho2;     // x^2 + z^2
    double oddSign;  // -1 when mirrored: K_xy and K_yz are odd in y
    bool onSegment;  // on the segment itself or at an end, where every entry is singular
};

LocalPoint Localise(const double P[3], const double C[3], double L, const double R[3][3])
{
    const double w[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    double v[3];
    RotateToPipeFrame(R, w, v);
    LocalPoint p;
    p.x = v[0];
    p.z = v[2];
    p.y = std::fabs(v[1]);
    p.oddSign = v[1] < 0.0 ? -1.0 : 1.0;
    p.rho2 = p.x * p.x + p.z * p.z;
    p.onSegment = p.rho2 == 0.0 && p.y <= std::fabs(L);
    return p;
}

// K at the original point from K at its mirror image.
void Unmirror(double oddSign, Tensor* K)
{
    K->xy *= oddSign;
    K->yz *= oddSign;
}

// The y derivative changes sign once more under the mirror.
void Unmirror(double oddSign, TensorGradient* G)
{
    Unmirror(oddSign, &G->d[0]);
    Unmirror(oddSign, &G->d[2]);
    Tensor& dy = G->d[1];
    dy.xx *= oddSign;
    dy.yy *= oddSign;
    dy.zz *= oddSign;
    dy.xz *= oddSign;
}

// ---- antiderivatives of the potential ln(s + r) of a half line ----
//
// With w = r + s, P = 1/(r w) and Q = (w + r)/(r^3 w^2), the second derivatives of the potential
// are F_xx = P - x^2 Q, F_zz = P - z^2 Q, F_xz = -x z Q, F_xy = -x/r^3, F_yz = -z/r^3 (y meaning
// s), and their s derivatives are the dipole tensor T itself. With S = (3w^2 + 3rw + 2r^2) /
// (r^5 w^3), the third derivatives across the axis are F_xxx = x (x^2 S - 3Q), F_zzz =
// z (z^2 S - 3Q), F_xxz = z (x^2 S - Q) and F_xzz = x (z^2 S - Q). Third derivatives do not depend
// on the order of differentiation, so these nine forms cover all fifteen entries of the gradient.

struct HalfLine {
    double r, w, r3, Q;
};

// For s < 0, r + s would cancel; rho^2 / (r - s) is the same number without cancellation.
HalfLine HalfLineAt(double s, double rho2)
{
    HalfLine h;
    h.r = std::sqrt(rho2 + s * s);
    h.w = s >= 0.0 ? h.r + s : rho2 / (h.r - s);
    h.r3 = h.r * h.r * h.r;
    h.Q = (h.w + h.r) / (h.r3 * h.w * h.w);
    return h;
}

Tensor PotentialTerms(const LocalPoint& p, double s)
{
    const HalfLine h = HalfLineAt(s, p.rho2);
    const double P = 1.0 / (h.r * h.w);
    Tensor F;
    F.xx = P - p.x * p.x * h.Q;
    F.zz = P - p.z * p.z * h.Q;
    F.xz = -p.x * p.z * h.Q;
    F.xy = -p.x / h.r3;
    F.yz = -p.z / h.r3;
    F.yy = 0.0;  // from the trace
    return F;
}

TensorGradient PotentialGradientTerms(const LocalPoint& p, double s)
{
    const HalfLine h = HalfLineAt(s, p.rho2);
    const double x = p.x, z = p.z;
    const double r2 = h.r * h.r;
    const double r5 = h.r3 * r2;
    const double S = (3.0 * h.w * h.w + 3.0 * h.r * h.w + 2.0 * r2) / (r5 * h.w * h.w * h.w);
    const double Fxxx = x * (x * x * S - 3.0 * h.Q);
    const double Fzzz = z * (z * z * S - 3.0 * h.Q);
    const double Fxxz = z * (x * x * S - h.Q);
    const double Fxzz = x * (z * z * S - h.Q);
    const double Txx = (3.0 * x * x - r2) / r5;
    const double Tzz = (3.0 * z * z - r2) / r5;
    const double Txz = 3.0 * x * z / r5;
    const double Txy = 3.0 * x * s / r5;
    const double Tyz = 3.0 * z * s / r5;
    // Entries xx, yy (from the trace later), zz, xy, xz, yz of d/dx, d/ds and d/dz.
    TensorGradient G;
    G.d[0] = {Fxxx, 0.0, Fxzz, Txx, Fxxz, Txz};
    G.d[1] = {Txx, 0.0, Tzz, Txy, Txz, Tyz};
    G.d[2] = {Fxxz, 0.0, Fzzz, Txz, Fxzz, Tzz};
    return G;
}

// Upper end minus lower end, with the yy entry from the zero trace.
Tensor EndDifference(const Tensor& upper, const Tensor& lower)
{
    Tensor K;
    K.xx = upper.xx - lower.xx;
    K.zz = upper.zz - lower.zz;
    K.xy = upper.xy - lower.xy;
    K.xz = upper.xz - lower.xz;
    K.yz = upper.yz - lower.yz;
    K.yy = -K.xx - K.zz;
    return K;
}

Tensor LineTensor(const LocalPoint& p, double L)
{
    if (p.onSegment) return kZeroTensor;
    Tensor K = EndDifference(PotentialTerms(p, p.y + L), PotentialTerms(p, p.y - L));
    Unmirror(p.oddSign, &K);
    return K;
}

TensorGradient LineTensorGradient(const LocalPoint& p, double L)
{
    TensorGradient G;
    if (p.onSegment) {
        for (Tensor& t : G.d) t = kZeroTensor;
        return G;
    }
    const TensorGradient upper = PotentialGradientTerms(p, p.y + L);
    const TensorGradient lower = PotentialGradientTerms(p, p.y - L);
    for (int j = 0; j < 3; ++j) G.d[j] = EndDifference(upper.d[j], lower.d[j]);
    Unmirror(p.oddSign, &G);
    return G;
}

// ---- the guarded 1/rho^4 forms ----

Tensor GuardedLineTensor(const LocalPoint& p, double L)
{
    if (p.onSegment) return kZeroTensor;
    const double x = p.x, y = p.y, z = p.z, rho2 = p.rho2;
    const double rho4 = rho2 * rho2;
    const double sl = y - L, su = y + L;
    const double rl = std::sqrt(rho2 + sl * sl), ru = std::sqrt(rho2 + su * su);
    const double il3 = 1.0 / (rl * rl * rl), iu3 = 1.0 / (ru * ru * ru);

    Tensor K;
    K.yy = sl * il3 - su * iu3;
    K.xy = x * (il3 - iu3);
    K.yz = z * (il3 - iu3);
    // The axis values hold only well beyond an end (the mirror puts that end at y = |L|); next to
    // the segment the exact forms do not cancel and are used instead.
    if (rho4 < kAxisGuard && y - std::fabs(L) > std::sqrt(rho2)) {
        K.zz = 1.0 / (2.0 * su * su) - 1.0 / (2.0 * sl * sl);
        K.xz = 0.0;
    } else {
        // Within about 1e-77 m of the line rho^4 underflows: treat it as on the segment.
        if (rho4 == 0.0) return kZeroTensor;
        auto G = [&](double s, double r) {
            return s * (2.0 * z * z - x * x) / r - z * z * s * s * s / (r * r * r);
        };
        auto H = [&](double s, double r) { return s * (3.0 * rho2 + 2.0 * s * s) / (r * r * r); };
        K.zz = (G(su, ru) - G(sl, rl)) / rho4;
        K.xz = x * z * (H(su, ru) - H(sl, rl)) / rho4;
    }
    K.xx = -K.yy - K.zz;
    Unmirror(p.oddSign, &K);
    return K;
}

// ---- contractions ----

// K v, for symmetric K.
void Apply(const Tensor& K, const double v[3], double out[3])
{
    out[0] = K.xx * v[0] + K.xy * v[1] + K.xz * v[2];
    out[1] = K.xy * v[0] + K.yy * v[1] + K.yz * v[2];
    out[2] = K.xz * v[0] + K.yz * v[1] + K.zz * v[2];
}

double Contract(const Tensor& K, const double a[3], const double b[3])
{
    double Kb[3];
    Apply(K, b, Kb);
    return a[0] * Kb[0] + a[1] * Kb[1] + a[2] * Kb[2];
}

// out[k] = (R e_k) . v = (R' v)_k.
void BackToModel(const double R[3][3], const double v[3], double out[3])
{
    for (int k = 0; k < 3; ++k) out[k] = R[0][k] * v[0] + R[1][k] * v[1] + R[2][k] * v[2];
}

// (R a)' K (R b) with K from either form.
double FieldOf(Tensor (*tensorOf)(const LocalPoint&, double), const double P[3], const double C[3],
               const double a[3], const double b[3], double L, const double R[3][3])
{
    double la[3], lb[3];
    RotateToPipeFrame(R, a, la);
    RotateToPipeFrame(R, b, lb);
    return Contract(tensorOf(Localise(P, C, L, R), L), la, lb);
}

}  // namespace

int BuildPipeFrame(double axis[3], double R[3][3], double* length)
{
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    *length = len;
    if (!(len > 0.0) || !std::isfinite(len)) return 0;
    double u[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
    axis[0] = u[0];
    axis[1] = u[1];
    axis[2] = u[2];
    double e1[3];
    if (std::fabs(u[1]) > std::fabs(u[2])) {
        e1[0] = u[1];
        e1[1] = -u[0];
        e1[2] = 0.0;
    } else {
        e1[0] = -u[2];
        e1[1] = 0.0;
        e1[2] = u[0];
    }
    const double n1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& c : e1) c /= n1;
    double e3[3] = {e1[1] * u[2] - e1[2] * u[1], e1[2] * u[0] - e1[0] * u[2],
                    e1[0] * u[1] - e1[1] * u[0]};
    const double n3 = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
    for (double& c : e3) c /= n3;
    for (int k = 0; k < 3; ++k) {
        R[0][k] = e1[k];
        R[1][k] = u[k];
        R[2][k] = e3[k];
    }
    return 1;
}

int get_rotated(double axis[3], double R[3][3], double* length)
{
    if (BuildPipeFrame(axis, R, length)) return 1;
    std::fputs("Abnormal get_rotated call\n", stderr);
    return 0;
}

void RotateToPipeFrame(const double R[3][3], const double w[3], double local[3])
{
    // Read w whole before writing: local may be w itself.
    const double w0 = w[0], w1 = w[1], w2 = w[2];
    for (int i = 0; i < 3; ++i) local[i] = R[i][0] * w0 + R[i][1] * w1 + R[i][2] * w2;
}

double PipeField(const double P[3], const double C[3], const double a[3], const double b[3],
                 double L, const double R[3][3])
{
    return FieldOf(LineTensor, P, C, a, b, L, R);
}

double PipeFieldGuarded(const double P[3], const double C[3], const double a[3], const double b[3],
                        double L, const double R[3][3])
{
    return FieldOf(GuardedLineTensor, P, C, a, b, L, R);
}

void PipeFieldByAxis(const double P[3], const double C[3], const double a[3], double L,
                     const double R[3][3], double out[3])
{
    double la[3], Ka[3];
    RotateToPipeFrame(R, a, la);
    Apply(GuardedLineTensor(Localise(P, C, L, R), L), la, Ka);
    BackToModel(R, Ka, out);
}

void PipeFieldGradient(const double P[3], const double C[3], const double a[3], const double b[3],
                       double L, const double R[3][3], double out[3])
{
    double la[3], lb[3];
    RotateToPipeFrame(R, a, la);
    RotateToPipeFrame(R, b, lb);
    const TensorGradient G = LineTensorGradient(Localise(P, C, L, R), L);
    for (int j = 0; j < 3; ++j) out[j] = Contract(G.d[j], la, lb);
}

void PipeGradientByAxis(const double P[3], const double C[3], const double a[3], double L,
                        const double R[3][3], double out[9])
{
    double la[3], Ka[3];
    RotateToPipeFrame(R, a, la);
    const TensorGradient G = LineTensorGradient(Localise(P, C, L, R), L);
    for (int j = 0; j < 3; ++j) {
        Apply(G.d[j], la, Ka);
        BackToModel(R, Ka, out + 3 * j);
    }
}
