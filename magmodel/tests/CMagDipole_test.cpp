// The dipole against an oracle written in plain x-east, y-north, z-down axes, closed forms for a
// dipole straight below the point, and central differences for every derivative.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CMagDipole.h"
#include "StreamText_helpers.h"

namespace {

const double kRad = 0.017453292519943295;

// ---- oracle: plain axes, x east, y north, z down ----

struct V3 {
    double x, y, z;
};

V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }

// Field at r (from the dipole to the point) of a moment m: B = (3 (m . u) u - m) / |r|^3.
V3 DipoleB(V3 r, V3 m)
{
    const double len = Length(r);
    const V3 u = Scale(r, 1.0 / len);
    return Scale(Sub(Scale(u, 3.0 * Dot(m, u)), m), 1.0 / (len * len * len));
}

// The fit's vectors hold their y component first: (fx, fy, fz) = (north, east, down), and the
// moment (m1, m2, m3) likewise.
V3 Plain(double first, double second, double third) { return {second, first, third}; }

// The total-field anomaly at an absolute point.
double OracleF1(V3 point, V3 dipole, V3 field, V3 moment)
{
    return Dot(field, DipoleB(Sub(point, dipole), moment));
}

// Gradient of the oracle F1 with respect to the point: fourth-order central differences.
V3 OracleGradient(V3 point, V3 dipole, V3 field, V3 moment)
{
    const double e = 1e-3 * Length(Sub(point, dipole));
    double g[3];
    for (int axis = 0; axis < 3; ++axis) {
        V3 step = {axis == 0 ? e : 0.0, axis == 1 ? e : 0.0, axis == 2 ? e : 0.0};
        auto at = [&](double k) {
            return OracleF1(Add(point, Scale(step, k)), dipole, field, moment);
        };
        g[axis] = (-at(2.0) + 8.0 * at(1.0) - 8.0 * at(-1.0) + at(-2.0)) / (12.0 * e);
    }
    return {g[0], g[1], g[2]};
}

double OracleValue(int mode, V3 point, V3 dipole, V3 field, V3 moment, V3 n, double h)
{
    switch (mode) {
    case 1:
        return OracleF1(point, dipole, field, moment);
    case 2:
        return Dot(n, OracleGradient(point, dipole, field, moment));
    case 3:
        return (OracleF1(Add(point, Scale(n, h)), dipole, field, moment) -
                OracleF1(point, dipole, field, moment)) /
               h;
    case 4:
        return Length(OracleGradient(point, dipole, field, moment));
    case 5: {
        const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        double sum = 0.0;
        for (const V3& e : axes) {
            const double diff = OracleF1(Add(point, Scale(e, h / 2)), dipole, field, moment) -
                                OracleF1(Sub(point, Scale(e, h / 2)), dipole, field, moment);
            sum += diff * diff;
        }
        return std::sqrt(sum) / h;
    }
    }
    return 0.0;
}

// ---- one evaluation set-up ----

struct Geometry {
    double X, Y, Z;     // dipole, absolute
    double cx, cy, cz;  // collection centre
    double px, py, pz;  // point relative to the centre
    double sx, sy, sz;  // line shift (context 0..2)
    double nx, ny, nz;  // gradient direction (context 3..5)
    double h;           // separation (context 6)
    double incl, azim;  // field inclination and angle A, degrees
    double m1, m2, m3;  // moment, y component first
};

const Geometry kGeometries[] = {
    {105.0, 210.0, 6.0, 100.0, 200.0, 1.0,  3.0,  -2.0,  -1.0,   0.4,  -0.3,
     0.1,   0.0,   0.0, 1.0,   0.5,   63.0, 12.0, 300.0, -120.0, 450.0},
    {-20.0, 35.0, 12.0, 0.0, 0.0, 0.0,  4.0,   30.0,  1.5,   0.0, 0.0,
     0.0,   0.6,  0.0,  0.8, 1.0, 45.0, -70.0, -80.0, 200.0, 60.0},
    {5000.0, 7000.0, 3.5,  4990.0, 7010.0, 0.5,  7.0,   -12.0, -0.3, 1.0,  2.0,
     -0.2,   0.3,    -0.4, 0.5,    0.25,   70.0, 135.0, 15.0,  25.0, -35.0},
    // A per-point direction that is not a unit vector: mode 2 scales with it.
    {0.0, 0.0, 8.0, 1.0, 1.0, 1.0,  2.0,   3.0,    -4.0, 0.0,   0.0,
     0.0, 1.0, 2.0, 2.0, 0.8, 20.0, 200.0, 1000.0, 0.0,  -500.0},
};

struct Eval {
    double context[10];
    double x, y, z, cx, cy, cz, fx, fy, fz;
};

Eval MakeEval(const Geometry& g)
{
    Eval e = {{g.sx, g.sy, g.sz, g.nx, g.ny, g.nz, g.h, 0.0, 0.0, 0.0},
              g.px,
              g.py,
              g.pz,
              g.cx,
              g.cy,
              g.cz,
              std::cos(g.incl * kRad) * std::cos(g.azim * kRad),
              std::cos(g.incl * kRad) * std::sin(g.azim * kRad),
              std::sin(g.incl * kRad)};
    return e;
}

void Place(CMagDipole& d, const Geometry& g)
{
    d.SetNonlinearParam(0, 0, g.X);
    d.SetNonlinearParam(1, 0, g.Y);
    d.SetNonlinearParam(2, 0, g.Z);
    d.SetLinearParam(0, 0, g.m1);
    d.SetLinearParam(1, 0, g.m2);
    d.SetLinearParam(2, 0, g.m3);
}

double Field(CMagDipole& d, int mode, const Eval& e)
{
    return d.ComputeField(mode, e.context, e.x, e.y, e.z, e.cx, e.cy, e.cz, e.fx, e.fy, e.fz, -1);
}

struct Derivs {
    int result = 0;
    int count = -1;
    int offset = -2;
    double out[8] = {0};
    double grad3[3] = {0, 0, 0};
};

Derivs Linear(CMagDipole& d, int mode, const Eval& e, int size = 8)
{
    Derivs r;
    r.result = d.GetLinearDerivatives(mode, e.context, r.out, size, r.grad3, e.x, e.y, e.z, e.cx,
                                      e.cy, e.cz, e.fx, e.fy, e.fz, -1, &r.count, &r.offset);
    return r;
}

Derivs Nonlinear(CMagDipole& d, int mode, const Eval& e, int size = 8)
{
    Derivs r;
    r.result = d.GetNonlinearDerivatives(mode, e.context, r.out, size, r.grad3, e.x, e.y, e.z, e.cx,
                                         e.cy, e.cz, e.fx, e.fy, e.fz, -1, &r.count, &r.offset);
    return r;
}

// |a - b| small against the scale of the quantity compared.
void ExpectClose(double actual, double expected, double scale, double rel, const std::string& what)
{
    EXPECT_NEAR(actual, expected, rel * (std::fabs(expected) + scale)) << what;
}

// (value at v0 + step - value at v0 - step) / (2 step), restoring v0 afterwards.
template <class Set, class Value>
double CentralDifference(Set set, double v0, double step, Value value)
{
    set(v0 + step);
    const double up = value();
    set(v0 - step);
    const double down = value();
    set(v0);
    return (up - down) / (2 * step);
}

// Moment vector and induced dipole, every geometry, modes 1 to 4.
template <class Body>
void ForEachDerivativeCase(Body body)
{
    for (int induced = 0; induced <= 1; ++induced)
        for (int gi = 0; gi < 4; ++gi)
            for (int mode = 1; mode <= 4; ++mode)
                body(induced, gi, mode, kGeometries[gi], MakeEval(kGeometries[gi]));
}

std::string Label(int g, int mode)
{
    return "geometry " + std::to_string(g) + " mode " + std::to_string(mode);
}

}  // namespace

// ---- values ----

TEST(CMagDipole, ValuesMatchPlainAxisOracleInAllModes)
{
    for (int gi = 0; gi < 4; ++gi) {
        const Geometry& g = kGeometries[gi];
        CMagDipole d(0);
        Place(d, g);
        const Eval e = MakeEval(g);
        // Absolute, shifted point; absolute dipole; vectors reordered to plain axes.
        const V3 point = {g.px + g.cx + g.sx, g.py + g.cy + g.sy, g.pz + g.cz + g.sz};
        const V3 dipole = {g.X, g.Y, g.Z};
        const V3 field = Plain(e.fx, e.fy, e.fz);
        const V3 moment = Plain(g.m1, g.m2, g.m3);
        const V3 n = {g.nx, g.ny, g.nz};
        for (int mode = 1; mode <= 5; ++mode) {
            const double expected = OracleValue(mode, point, dipole, field, moment, n, g.h);
            // Differences of nearby values (modes 3 and 5) lose digits to the absolute
            // coordinates of the oracle; modes 2 and 4 carry its difference-quotient error.
            const double tol = (mode == 1) ? 1e-12 : (mode == 3 || mode == 5) ? 1e-10 : 1e-8;
            EXPECT_NEAR(Field(d, mode, e), expected, tol * std::fabs(expected)) << Label(gi, mode);
        }
    }
}

TEST(CMagDipole, VerticalDipoleStraightBelowThePoint)
{
    // Dipole at depth h below the point: d = (0, 0, -h); vertical moment and vertical field.
    const double h = 4.0, delta = 0.5;
    CMagDipole d(0);
    d.SetNonlinearParam(2, 0, h);
    d.SetLinearParam(2, 0, 1.0);
    const double ctx[10] = {0, 0, 0, 0, 0, 1, delta, 0, 0, 0};
    auto at = [&](int mode) { return d.ComputeField(mode, ctx, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1); };
    EXPECT_NEAR(at(1), 2.0 / (h * h * h), 1e-15);
    EXPECT_NEAR(at(2), 6.0 / (h * h * h * h), 1e-15);
    EXPECT_NEAR(at(4), 6.0 / (h * h * h * h), 1e-15);
    const double hd = h - delta;
    EXPECT_NEAR(at(3), (2.0 / (hd * hd * hd) - 2.0 / (h * h * h)) / delta, 1e-14);
    const double up = h - delta / 2, down = h + delta / 2;
    EXPECT_NEAR(at(5), std::fabs(2.0 / (up * up * up) - 2.0 / (down * down * down)) / delta, 1e-14);

    // Moment and field both along x (m2 and fy are the x components): F1 = -1/h^3.
    CMagDipole e(0);
    e.SetNonlinearParam(2, 0, h);
    e.SetLinearParam(1, 0, 1.0);
    EXPECT_NEAR(e.ComputeField(1, ctx, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1), -1.0 / (h * h * h), 1e-15);
    // The first component lies along y: both along y gives the same, along different axes 0.
    CMagDipole y(0);
    y.SetNonlinearParam(2, 0, h);
    y.SetLinearParam(0, 0, 1.0);
    EXPECT_NEAR(y.ComputeField(1, ctx, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1), -1.0 / (h * h * h), 1e-15);
    EXPECT_NEAR(y.ComputeField(1, ctx, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1), 0.0, 1e-15);
}

TEST(CMagDipole, MomentComponentOrderMatters)
{
    // Swapping m1 and m2 changes the anomaly at a general point: m1 acts along y.
    const Geometry& g = kGeometries[0];
    CMagDipole a(0), b(0);
    Place(a, g);
    Place(b, g);
    b.SetLinearParam(0, 0, g.m2);
    b.SetLinearParam(1, 0, g.m1);
    const Eval e = MakeEval(g);
    EXPECT_GT(std::fabs(Field(a, 1, e) - Field(b, 1, e)), 1e-3 * std::fabs(Field(a, 1, e)));
}

TEST(CMagDipole, InducedUnitMomentEqualsMomentAlongTheField)
{
    for (int gi = 0; gi < 4; ++gi) {
        const Geometry& g = kGeometries[gi];
        const Eval e = MakeEval(g);
        CMagDipole ind(1), vec(0);
        Place(ind, g);
        Place(vec, g);
        ind.SetLinearParam(0, 0, 1.0);
        ind.SetLinearParam(1, 0, 123.0);  // no role for an induced dipole
        vec.SetLinearParam(0, 0, e.fx);
        vec.SetLinearParam(1, 0, e.fy);
        vec.SetLinearParam(2, 0, e.fz);
        for (int mode = 1; mode <= 5; ++mode) {
            const double v = Field(vec, mode, e);
            EXPECT_NEAR(Field(ind, mode, e), v, 1e-13 * std::fabs(v)) << Label(gi, mode);
        }
    }
}

TEST(CMagDipole, LineShiftMovesThePoint)
{
    const Geometry& g = kGeometries[2];
    CMagDipole d(0);
    Place(d, g);
    Eval shifted = MakeEval(g);
    Eval moved = shifted;
    moved.x += g.sx;
    moved.y += g.sy;
    moved.z += g.sz;
    moved.context[0] = moved.context[1] = moved.context[2] = 0.0;
    for (int mode = 1; mode <= 5; ++mode)
        EXPECT_NEAR(Field(d, mode, shifted), Field(d, mode, moved),
                    1e-12 * std::fabs(Field(d, mode, moved)));
}

TEST(CMagDipole, ModeRelations)
{
    const Geometry& g = kGeometries[1];
    CMagDipole d(0);
    Place(d, g);
    Eval e = MakeEval(g);
    // Mode 4 is the length of the three axis gradients of mode 2.
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        Eval a = e;
        a.context[3] = axis == 0;
        a.context[4] = axis == 1;
        a.context[5] = axis == 2;
        const double v = Field(d, 2, a);
        sum += v * v;
    }
    EXPECT_NEAR(Field(d, 4, e), std::sqrt(sum), 1e-13 * std::sqrt(sum));
    // Mode 3 approaches mode 2 for a small separation.
    e.context[3] = 0.0;
    e.context[4] = 0.0;
    e.context[5] = 1.0;
    e.context[6] = 1e-6;
    EXPECT_NEAR(Field(d, 3, e), Field(d, 2, e), 1e-5 * std::fabs(Field(d, 2, e)));
    // No separation: modes 3 and 5 give 0; any mode outside 1..5 gives 0.
    for (double h : {0.0, -1.0}) {
        e.context[6] = h;
        EXPECT_EQ(Field(d, 3, e), 0.0);
        EXPECT_EQ(Field(d, 5, e), 0.0);
    }
    EXPECT_EQ(Field(d, 0, e), 0.0);
    EXPECT_EQ(Field(d, 6, e), 0.0);
}

// ---- derivatives against central differences ----

TEST(CMagDipole, LinearDerivativesMatchCentralDifferences)
{
    ForEachDerivativeCase([](int induced, int gi, int mode, const Geometry& g, const Eval& e) {
        CMagDipole d(induced);
        Place(d, g);
        if (induced) d.SetLinearParam(0, 0, -250.0);
        const Derivs r = Linear(d, mode, e);
        ASSERT_EQ(r.result, 1) << Label(gi, mode);
        ASSERT_EQ(r.count, induced ? 1 : 3);
        const double scale = std::fabs(r.out[0]) + std::fabs(r.out[1]) + std::fabs(r.out[2]);
        for (int k = 0; k < r.count; ++k) {
            const double v0 = induced ? -250.0 : (k == 0 ? g.m1 : k == 1 ? g.m2 : g.m3);
            const double fd =
                CentralDifference([&](double v) { d.SetLinearParam(k, 0, v); }, v0,
                                  1e-4 * (std::fabs(v0) + 1.0), [&] { return Field(d, mode, e); });
            ExpectClose(r.out[k], fd, scale, 1e-7, Label(gi, mode) + " k " + std::to_string(k));
        }
    });
}

TEST(CMagDipole, LinearDerivativesReproduceTheValue)
{
    // Modes 1 to 3 are linear in the moment, mode 4 homogeneous of degree one.
    for (int gi = 0; gi < 4; ++gi) {
        const Geometry& g = kGeometries[gi];
        const Eval e = MakeEval(g);
        CMagDipole d(0);
        Place(d, g);
        for (int mode = 1; mode <= 4; ++mode) {
            const Derivs r = Linear(d, mode, e);
            const double sum = g.m1 * r.out[0] + g.m2 * r.out[1] + g.m3 * r.out[2];
            const double v = Field(d, mode, e);
            EXPECT_NEAR(sum, v, 1e-12 * std::fabs(v)) << Label(gi, mode);
        }
    }
}

TEST(CMagDipole, ModeFiveLinearEntriesAreValuesAtUnitMoments)
{
    const Geometry& g = kGeometries[0];
    const Eval e = MakeEval(g);
    CMagDipole d(0);
    Place(d, g);
    d.SetLinearParam(1, 1, g.m2);  // m2 fixed: entries for m1 and m3 only
    const Derivs r = Linear(d, 5, e);
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.count, 2);
    const int free[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        CMagDipole unit(0);
        Place(unit, g);
        for (int k = 0; k < 3; ++k) unit.SetLinearParam(k, 0, k == free[i] ? 1.0 : 0.0);
        EXPECT_NEAR(r.out[i], Field(unit, 5, e), 1e-15 * std::fabs(r.out[i]));
    }
    // The moment itself is unchanged by the unit-moment evaluations.
    EXPECT_NEAR(Field(d, 1, e),
                OracleF1({g.px + g.cx + g.sx, g.py + g.cy + g.sy, g.pz + g.cz + g.sz},
                         {g.X, g.Y, g.Z}, Plain(e.fx, e.fy, e.fz), Plain(g.m1, g.m2, g.m3)),
                1e-12 * std::fabs(Field(d, 1, e)));

    CMagDipole ind(1);
    Place(ind, g);
    ind.SetLinearParam(0, 0, 7.0);
    const Derivs ri = Linear(ind, 5, e);
    ASSERT_EQ(ri.result, 1);
    ASSERT_EQ(ri.count, 1);
    ind.SetLinearParam(0, 0, 1.0);
    EXPECT_NEAR(ri.out[0], Field(ind, 5, e), 1e-15 * std::fabs(ri.out[0]));
}

TEST(CMagDipole, FixedMomentComponentsAreLeftOut)
{
    const Geometry& g = kGeometries[3];
    const Eval e = MakeEval(g);
    CMagDipole all(0), some(0);
    Place(all, g);
    Place(some, g);
    some.SetLinearParam(0, 1, g.m1);  // m1 fixed
    for (int mode = 1; mode <= 4; ++mode) {
        const Derivs a = Linear(all, mode, e);
        const Derivs s = Linear(some, mode, e);
        ASSERT_EQ(s.result, 1);
        ASSERT_EQ(s.count, 2);
        EXPECT_DOUBLE_EQ(s.out[0], a.out[1]) << mode;
        EXPECT_DOUBLE_EQ(s.out[1], a.out[2]) << mode;
    }
}

TEST(CMagDipole, LinearDerivativeRefusals)
{
    const Geometry& g = kGeometries[0];
    Eval e = MakeEval(g);
    CMagDipole vec(0), ind(1);
    Place(vec, g);
    Place(ind, g);
    vec.SetGlobalOffsets(4, 9);
    // Too little room for the moment vector in modes 1, 2 and 5; the offset is still reported.
    for (int mode : {1, 2, 5}) {
        const Derivs r = Linear(vec, mode, e, 2);
        EXPECT_EQ(r.result, 0) << mode;
        EXPECT_EQ(r.count, 0) << mode;
        EXPECT_EQ(r.offset, 9) << mode;
    }
    // Mode outside 1..5.
    EXPECT_EQ(Linear(vec, 7, e).result, 0);
    // No separation in mode 3.
    e.context[6] = 0.0;
    EXPECT_EQ(Linear(vec, 3, e).result, 0);
    e = MakeEval(g);
    // An induced dipole whose Jt is fixed has no moment derivative in any mode.
    ind.SetLinearParam(0, 1, 2.0);
    for (int mode = 1; mode <= 5; ++mode) {
        const Derivs r = Linear(ind, mode, e);
        EXPECT_EQ(r.result, 0) << mode;
        EXPECT_EQ(r.count, 0) << mode;
    }
}

TEST(CMagDipole, NonlinearDerivativesMatchCentralDifferences)
{
    ForEachDerivativeCase([](int induced, int gi, int mode, const Geometry& g, const Eval& e) {
        CMagDipole d(induced);
        Place(d, g);
        if (induced) d.SetLinearParam(0, 0, 400.0);
        d.SetNonlinearParam(1, 1, g.Y);  // Y fixed: out holds X and Z, grad3 all three
        const Derivs r = Nonlinear(d, mode, e);
        ASSERT_EQ(r.result, 1) << Label(gi, mode);
        ASSERT_EQ(r.count, 2);
        const double scale = std::fabs(r.grad3[0]) + std::fabs(r.grad3[1]) + std::fabs(r.grad3[2]);
        const double pos[3] = {g.X, g.Y, g.Z};
        for (int k = 0; k < 3; ++k) {
            const double fd =
                CentralDifference([&](double v) { d.SetNonlinearParam(k, k == 1, v); }, pos[k],
                                  1e-4, [&] { return Field(d, mode, e); });
            ExpectClose(r.grad3[k], fd, scale, 1e-6,
                        Label(gi, mode) + " axis " + std::to_string(k));
        }
        EXPECT_EQ(r.out[0], r.grad3[0]);
        EXPECT_EQ(r.out[1], r.grad3[2]);
    });
}

TEST(CMagDipole, NonlinearDerivativesInModeFiveAreLeftToDifferences)
{
    const Geometry& g = kGeometries[0];
    Eval e = MakeEval(g);
    CMagDipole d(0), ind(1);
    Place(d, g);
    Place(ind, g);
    for (double h : {g.h, 0.0}) {
        e.context[6] = h;
        Derivs r;
        r.grad3[0] = 42.0;
        r.result = d.GetNonlinearDerivatives(5, e.context, r.out, 8, r.grad3, e.x, e.y, e.z, e.cx,
                                             e.cy, e.cz, e.fx, e.fy, e.fz, -1, &r.count, &r.offset);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.grad3[0], 42.0);  // not written
    }
    EXPECT_EQ(Nonlinear(ind, 5, e).result, 1);
    ind.SetLinearParam(0, 1, 1.0);
    EXPECT_EQ(Nonlinear(ind, 5, e).result, 0);
}

TEST(CMagDipole, NonlinearDerivativeRefusals)
{
    const Geometry& g = kGeometries[0];
    Eval e = MakeEval(g);
    CMagDipole d(0);
    Place(d, g);
    d.SetGlobalOffsets(3, 11);
    for (int mode = 1; mode <= 4; ++mode) {
        const Derivs r = Nonlinear(d, mode, e, 2);
        EXPECT_EQ(r.result, 0) << mode;
        EXPECT_EQ(r.count, 0) << mode;
    }
    const Derivs r = Nonlinear(d, 1, e);
    EXPECT_EQ(r.offset, 3);
    e.context[6] = -1.0;
    EXPECT_EQ(Nonlinear(d, 3, e).result, 0);
    EXPECT_EQ(Nonlinear(d, 9, e).result, 0);
}

TEST(CMagDipole, VanishingGradientFallsBackInModeFour)
{
    // A zero moment has no gradient: G is taken as (1, 1, 1) and N as 1.
    const Geometry& g = kGeometries[1];
    const Eval e = MakeEval(g);
    CMagDipole d(0);
    Place(d, g);
    for (int k = 0; k < 3; ++k) d.SetLinearParam(k, 0, 0.0);
    const Derivs r = Linear(d, 4, e);
    ASSERT_EQ(r.result, 1);
    double sum[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        Eval a = e;
        a.context[3] = axis == 0;
        a.context[4] = axis == 1;
        a.context[5] = axis == 2;
        const Derivs r2 = Linear(d, 2, a);
        for (int k = 0; k < 3; ++k) sum[k] += r2.out[k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.out[k], sum[k], 1e-12 * std::fabs(sum[k]));
    const Derivs n = Nonlinear(d, 4, e);
    EXPECT_EQ(n.result, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(n.grad3[k], 0.0);
}

TEST(CMagDipole, FieldModeFilterAndValidity)
{
    struct Filtered : CMagDipole {
        explicit Filtered(int mode) : CMagDipole(0) { m_fieldModeFilter = mode; }
    };
    const Geometry& g = kGeometries[0];
    const Eval e = MakeEval(g);
    Filtered d(1);
    Place(d, g);
    EXPECT_NE(Field(d, 1, e), 0.0);
    EXPECT_EQ(Field(d, 2, e), 0.0);
    EXPECT_EQ(Linear(d, 2, e).result, 0);
    EXPECT_EQ(Nonlinear(d, 2, e).result, 0);
    EXPECT_EQ(Linear(d, 1, e).result, 1);
}

// ---- parameters ----

TEST(CMagDipole, ConstructionAndCounts)
{
    CMagDipole d(0), ind(1);
    char name[80];
    ASSERT_EQ(d.GetClassName(name, 80), 1);
    EXPECT_STREQ(name, "CMagDipole");
    ASSERT_EQ(d.GetObjectName(name, 80), 1);
    EXPECT_STREQ(name, "dipole");
    EXPECT_EQ(d.GetLinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(d.GetNonlinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(d.ContributesToModel(), 1);
    EXPECT_EQ(d.GetLinearCount(), 3);
    EXPECT_EQ(ind.GetLinearCount(), 1);
    EXPECT_EQ(d.GetTotalLinearCount(), 3);
    EXPECT_EQ(d.GetTotalNonlinearCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.IsLinearFixed(i), 0);
        EXPECT_EQ(d.IsNonlinearFixed(i), 0);
        EXPECT_EQ(d.GetNonlinearEntry(i, ParamValue), 0.0);
    }
}

// Only free moment entries count: the fit's layout must match what the exchange and derivative
// operations write.
TEST(CMagDipole, LinearCountIsTheFreeMomentEntries)
{
    CMagDipole ind(1);
    ind.SetLinearParam(0, 1, 2.0);
    ind.CountFreeParameters();
    EXPECT_EQ(ind.GetLinearCount(), 0);
    ind.SetLinearParam(0, 0, 2.0);
    EXPECT_EQ(ind.GetLinearCount(), 1);
    // The no-role entries of an induced dipole never count.
    ind.SetLinearParam(1, 1, 0.0);
    ind.SetLinearParam(2, 1, 0.0);
    ind.CountFreeParameters();
    EXPECT_EQ(ind.GetLinearCount(), 1);

    CMagDipole d(0);
    d.SetLinearParam(1, 1, 0.0);
    d.CountFreeParameters();
    EXPECT_EQ(d.GetLinearCount(), 2);
    double sens[3] = {0.0, 0.0, 0.0}, grad3[3] = {0.0, 0.0, 0.0};
    const double context[10] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    d.SetNonlinearParam(2, 0, 3.0);
    int count = -1, offset = -1;
    ASSERT_EQ(d.GetLinearDerivatives(1, context, sens, 3, grad3, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0,
                                     0.0, 0.0, 1.0, -1, &count, &offset),
              1);
    EXPECT_EQ(count, d.GetLinearCount());
}

TEST(CMagDipole, InducedDipoleExchangesOnlyJt)
{
    CMagDipole ind(1);
    ind.SetLinearParam(0, 0, 5.0);
    // Reading: only buf[0] is written, even with room for three.
    double buf[3] = {-1.0, -1.0, -1.0};
    EXPECT_EQ(ind.GetLinearParams(buf, 3, ParamValue), 1);
    EXPECT_EQ(buf[0], 5.0);
    EXPECT_EQ(buf[1], -1.0);
    EXPECT_EQ(buf[2], -1.0);
    // Writing: a neighbour's values after Jt never reach the unused entries.
    const double in[3] = {7.0, 8.0, 9.0};
    EXPECT_EQ(ind.SetLinearParams(in, 3, ParamValue), 1);
    EXPECT_EQ(ind.SetLinearParams(in, 3, ParamError), 1);
    double all[3];
    ind.SetInducedOnly(0);  // read the raw entries through the moment-vector path
    ind.GetLinearParams(all, 3, ParamValue);
    EXPECT_EQ(all[0], 7.0);
    EXPECT_EQ(all[1], 0.0);
    EXPECT_EQ(all[2], 0.0);
    ind.SetInducedOnly(1);
    // A fixed Jt is not exchanged at all; a bad kind is refused.
    ind.SetLinearParam(0, 1, 3.0);
    buf[0] = -1.0;
    EXPECT_EQ(ind.GetLinearParams(buf, 3, ParamValue), 1);
    EXPECT_EQ(buf[0], -1.0);
    EXPECT_EQ(ind.SetLinearParams(in, 3, ParamValue), 1);
    EXPECT_EQ(ind.GetLinearParams(buf, 3, 6), 0);
    EXPECT_EQ(ind.SetLinearParams(in, 3, -1), 0);
    ind.SetInducedOnly(0);
    ind.GetLinearParams(all, 3, ParamValue);  // Jt fixed: entries 1 and 2 only
    EXPECT_EQ(all[0], 0.0);
    EXPECT_EQ(all[1], 0.0);
}

// ---- angles and report ----

TEST(CMagDipole, MomentAnglesOfAnInducedDipoleAreTheEarthField)
{
    // Local X azimuth 30, declination 12, inclination 65: A = 90 - 30 + 12.
    const double I = 65.0, A = 72.0;
    const double fx = std::cos(I * kRad) * std::cos(A * kRad),
                 fy = std::cos(I * kRad) * std::sin(A * kRad), fz = std::sin(I * kRad);
    CMagDipole ind(1);
    ind.SetLinearParam(0, 0, 250.0);
    double Jt, INCL, DECL, ANGL;
    ind.GetMomentAngles(fx, fy, fz, 30.0, &Jt, &INCL, &DECL, &ANGL);
    EXPECT_EQ(Jt, 250.0);
    EXPECT_NEAR(INCL, 65.0, 1e-12);
    EXPECT_NEAR(DECL, 12.0, 1e-12);
    EXPECT_EQ(ANGL, 0.0);

    // A moment vector along the field: same inclination and declination, angle 0.
    CMagDipole vec(0);
    vec.SetLinearParam(0, 0, 3.0 * fx);
    vec.SetLinearParam(1, 0, 3.0 * fy);
    vec.SetLinearParam(2, 0, 3.0 * fz);
    vec.GetMomentAngles(fx, fy, fz, 30.0, &Jt, &INCL, &DECL, &ANGL);
    EXPECT_NEAR(Jt, 3.0, 1e-14);
    EXPECT_NEAR(INCL, 65.0, 1e-12);
    EXPECT_NEAR(DECL, 12.0, 1e-12);
    EXPECT_NEAR(ANGL, 0.0, 1e-6);
    EXPECT_FALSE(std::isnan(ANGL));
}

TEST(CMagDipole, MomentAnglesOfAMomentVector)
{
    // Plain axes with the local X axis due east (azimuth 90): a moment pointing east and 30
    // degrees down has declination 90 and inclination 30; against a vertical field it makes 60.
    CMagDipole vec(0);
    const double c = std::cos(30.0 * kRad), s = std::sin(30.0 * kRad);
    vec.SetLinearParam(0, 0, 0.0);      // north
    vec.SetLinearParam(1, 0, 2.0 * c);  // east
    vec.SetLinearParam(2, 0, 2.0 * s);  // down
    double Jt, INCL, DECL, ANGL;
    vec.GetMomentAngles(0.0, 0.0, 1.0, 90.0, &Jt, &INCL, &DECL, &ANGL);
    EXPECT_NEAR(Jt, 2.0, 1e-14);
    EXPECT_NEAR(INCL, 30.0, 1e-12);
    EXPECT_NEAR(DECL, 90.0, 1e-12);
    EXPECT_NEAR(ANGL, 60.0, 1e-12);
    // The same moment seen in a grid whose X axis points at azimuth 120.
    vec.GetMomentAngles(0.0, 0.0, 1.0, 120.0, &Jt, &INCL, &DECL, &ANGL);
    EXPECT_NEAR(DECL, 120.0, 1e-12);
}

TEST(CMagDipole, ReportOfAMomentVector)
{
    CMagDipole d(0);
    d.SetNonlinearParam(0, 0, 512345.6789);
    d.SetNonlinearParam(1, 1, 6123456.25);
    d.SetNonlinearParam(2, 0, 4.5);
    d.SetLinearParam(0, 0, 30.0);   // along y: printed as Jy
    d.SetLinearParam(1, 1, -40.0);  // along x: printed as Jx, fixed
    d.SetLinearParam(2, 0, 1.2e6);
    const double nlErr[3] = {0.25, 9.0, 1.5e-5};
    const double linErr[3] = {2.5, 9.0, 12345678.0};
    d.CountFreeParameters();
    const double nlFree[2] = {nlErr[0], nlErr[2]};
    const double linFree[2] = {linErr[0], linErr[2]};
    d.SetNonlinearParams(nlFree, 2, ParamError);
    d.SetLinearParams(linFree, 2, ParamError);
    const std::string expected =
        "CMagDipole Name: dipole\n"
        "Position:\n"
        " X: 512345.679 +/- 0.25\n"
        " Y: 6123456.250 FIXED\n"
        " Z: 4.500 +/- 1.5e-005\n"
        "Mag. Moment:\n"
        " Jx: -40 FIXED\n"
        " Jy: 30 +/- 2.5\n"
        " Jz: 1.2e+006 +/- 1.23457e+007\n"
        "Total mag. moment: 1.2e+006\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { d.Print(f); }), expected);
}

TEST(CMagDipole, ReportOfAnInducedDipole)
{
    CMagDipole d(1);
    d.SetNonlinearParam(0, 0, 10.0);
    d.SetNonlinearParam(1, 0, -20.0);
    d.SetNonlinearParam(2, 1, 3.0);
    d.SetLinearParam(0, 0, 0.125);
    d.SetLinearParam(1, 0, 99.0);  // no role: not printed
    const std::string free =
        "CMagDipole Name: dipole\n"
        "Position:\n"
        " X: 10.000 +/- 0\n"
        " Y: -20.000 +/- 0\n"
        " Z: 3.000 FIXED\n"
        "Mag. Moment - induced only:\n"
        " Jt: 0.125 +/- 0\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { d.Print(f); }), free);
    d.SetLinearParam(0, 1, 0.125);
    const std::string fixed =
        free.substr(0, free.size() - std::string(" Jt: 0.125 +/- 0\n").size()) +
        " Jt: 0.125 FIXED\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { d.Print(f); }), fixed);
}

// A dipole that has just evaluated another point, or the same point before it moved, gives what
// a fresh one gives, to the bit: values and both kinds of derivatives, every mode.
TEST(CMagDipole, EarlierEvaluationsDoNotChangeLaterResults)
{
    ForEachDerivativeCase([](int induced, int gi, int mode, const Geometry& g, const Eval& e) {
        CMagDipole used(induced);
        Place(used, g);
        const Eval other = MakeEval(kGeometries[(gi + 1) % 4]);
        Field(used, mode, other);
        Linear(used, mode, other);
        Nonlinear(used, mode, e);
        // The point of e, but the dipole 0.5 m further east: then back where a fresh one stands.
        used.SetNonlinearParam(0, 0, g.X + 0.5);
        Field(used, mode, e);
        used.SetNonlinearParam(0, 0, g.X);

        CMagDipole fresh(induced);
        Place(fresh, g);
        const std::string what = Label(gi, mode) + (induced ? " induced" : "");
        const Derivs lu = Linear(used, mode, e), lf = Linear(fresh, mode, e);
        const Derivs nu = Nonlinear(used, mode, e), nf = Nonlinear(fresh, mode, e);
        EXPECT_EQ(Field(used, mode, e), Field(fresh, mode, e)) << what;
        ASSERT_EQ(lu.count, lf.count) << what;
        ASSERT_EQ(nu.count, nf.count) << what;
        for (int k = 0; k < lf.count; ++k) EXPECT_EQ(lu.out[k], lf.out[k]) << what << " linear " << k;
        for (int k = 0; k < nf.count; ++k)
            EXPECT_EQ(nu.out[k], nf.out[k]) << what << " nonlinear " << k;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(nu.grad3[k], nf.grad3[k]) << what << " grad3 " << k;
    });
}

// One row call gives what the two single-kind calls give, to the bit: results, counts, offsets,
// values and the position derivatives, in every mode (the refusals of a filtered mode included),
// with and without fixed entries.
TEST(CMagDipole, OneRowCallGivesBothKindsOfTheSingleCalls)
{
    struct Filtered : CMagDipole {
        explicit Filtered(int induced) : CMagDipole(induced) { m_fieldModeFilter = 2; }
    };
    for (int induced = 0; induced <= 1; ++induced)
        for (int gi = 0; gi < 4; ++gi)
            for (int mode = 0; mode <= 6; ++mode)
                for (int variant = 0; variant < 3; ++variant) {
                    const Geometry& g = kGeometries[gi];
                    const Eval e = MakeEval(g);
                    Filtered filtered(induced);
                    CMagDipole plain(induced);
                    CMagDipole& row = variant == 2 ? filtered : plain;
                    Filtered filteredSingle(induced);
                    CMagDipole plainSingle(induced);
                    CMagDipole& single = variant == 2 ? filteredSingle : plainSingle;
                    for (CMagDipole* d : {&row, &single}) {
                        Place(*d, g);
                        d->SetGlobalOffsets(4, 9);
                        if (variant == 1) {
                            d->SetNonlinearParam(1, 1, g.Y);
                            d->SetLinearParam(induced ? 0 : 2, 1, 300.0);
                        }
                    }
                    const std::string what = Label(gi, mode) + " variant " +
                                             std::to_string(variant) +
                                             (induced ? " induced" : "");
                    const Derivs l = Linear(single, mode, e), n = Nonlinear(single, mode, e);
                    Derivs rl, rn;
                    CMagObject::DerivativeOutput lo = {rl.out, 8, rl.grad3, -1, -2, -3};
                    CMagObject::DerivativeOutput no = {rn.out, 8, rn.grad3, -1, -2, -3};
                    row.GetRowDerivatives(mode, e.context, e.x, e.y, e.z, e.cx, e.cy, e.cz, e.fx,
                                          e.fy, e.fz, -1, &lo, &no);
                    // The single calls leave count and offset alone where they do not set them;
                    // the row call starts both at 0, as the fit does before each single call.
                    const auto same = [&](const CMagObject::DerivativeOutput& o, const Derivs& d,
                                          const Derivs& got, const char* kind) {
                        EXPECT_EQ(o.result, d.result) << what << kind;
                        EXPECT_EQ(o.count, d.count < 0 ? 0 : d.count) << what << kind;
                        EXPECT_EQ(o.offset, d.offset == -2 ? 0 : d.offset) << what << kind;
                        for (int k = 0; k < 8; ++k) EXPECT_EQ(got.out[k], d.out[k]) << what << kind;
                        for (int k = 0; k < 3; ++k)
                            EXPECT_EQ(got.grad3[k], d.grad3[k]) << what << kind;
                    };
                    same(lo, l, rl, " linear");
                    same(no, n, rn, " nonlinear");
                }
}
