// The pipe source against a row of landed dipoles along its axis (Gauss-Legendre weights, moment
// reordered to the dipole's y-first order), a closed form for a horizontal pipe below the point,
// central differences for every derivative, and its report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CMagDipole.h"
#include "CMagObjectList.h"
#include "CMagPipe.h"
#include "GaussLegendre_helpers.h"
#include "StreamText_helpers.h"

namespace {

// Degrees to radians: Place and MakeEval multiply every angle in a Geometry by kRad.
const double kPi = 3.14159265358979323846;
const double kRad = kPi / 180.0;

// ---- oracle: dipoles spread along the segment ----

// One evaluation set-up.
struct Geometry {
    double X, Y, Z, L, D, I;  // pipe: centre (absolute), half length, angles in degrees
    double Jx, Jy, Jz;        // moment per unit length, x, y, z
    double cx, cy, cz;        // collection centre
    double px, py, pz;        // point relative to the centre
    double sx, sy, sz;        // line shift (context 0..2)
    double nx, ny, nz;        // gradient direction (context 3..5)
    double incl, azim;        // field inclination and angle A, degrees
};

// Each row lists its fields in Geometry order; the last row's gradient direction (1, 2, 2) has
// length 3, so its mode-2 values are three times those along the unit direction.
const Geometry kGeometries[] = {
    {105.0, 210.0, 3.0,  6.0, 30.0, 10.0, 300.0, -120.0, 450.0, 100.0, 200.0, 1.0,
     3.0,   -2.0,  -1.0, 0.4, -0.3, 0.1,  0.0,   0.0,    1.0,   65.0,  12.0},
    {-20.0, 35.0, 2.0, 15.0, -75.0, -5.0, -80.0, 200.0, 60.0, 0.0,  0.0,  0.0,
     4.0,   30.0, 0.5, 0.0,  0.0,   0.0,  0.6,   0.0,   0.8,  45.0, -70.0},
    {5000.0, 7000.0, 1.2,  2.5, 140.0, 35.0, 15.0, 25.0, -35.0, 4990.0, 7010.0, 0.5,
     7.0,    -12.0,  -0.3, 1.0, 2.0,   -0.2, 0.3,  -0.4, 0.5,   70.0,   135.0},
    // A per-point direction that is not a unit vector: mode 2 scales with it.
    {0.0, 0.0, 1.5,  40.0, 0.0, 0.0, 1000.0, 0.0, -500.0, 1.0,  1.0,  1.0,
     2.0, 3.0, -4.0, 0.0,  0.0, 0.0, 1.0,    2.0, 2.0,    20.0, 200.0},
};
const int kGeometryCount = sizeof kGeometries / sizeof kGeometries[0];

// The argument pack for ComputeField: the context holds the line shift in slots 0 to 2 and the
// gradient direction in 3 to 5, followed by the point relative to the centre, the collection
// centre and the field direction.
struct Eval {
    double context[10];
    double x, y, z, cx, cy, cz, fx, fy, fz;
};

Eval MakeEval(const Geometry& g)
{
    // The field direction from inclination and angle A is a unit vector: fx = cos(incl)cos(A), fy
    // = cos(incl)sin(A), fz = sin(incl); later tests pass fy as the pipe's x component.
    Eval e = {{g.sx, g.sy, g.sz, g.nx, g.ny, g.nz, 0.5, 0.0, 0.0, 0.0},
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

void Place(CMagPipe& p, const Geometry& g)
{
    // Nonlinear order is X, Y, Z, half length, declination, inclination, with the angles converted
    // to radians; linear order is Jx, Jy, Jz, and an induced pipe later overwrites slot 0 with Jt.
    const double nl[6] = {g.X, g.Y, g.Z, g.L, g.D * kRad, g.I * kRad};
    for (int i = 0; i < 6; ++i) p.SetNonlinearParam(i, 0, nl[i]);
    p.SetLinearParam(0, 0, g.Jx);
    p.SetLinearParam(1, 0, g.Jy);
    p.SetLinearParam(2, 0, g.Jz);
}

double Field(CMagObject& o, int mode, const Eval& e)
{
    return o.ComputeField(mode, e.context, e.x, e.y, e.z, e.cx, e.cy, e.cz, e.fx, e.fy, e.fz, -1);
}

// The pipe's value in mode 1 or 2 as a sum of landed dipoles: 64 panels of 20 points. The
// dipole's moment has its y component first: (Jy, Jx, Jz) per unit length; an induced dipole
// takes Jt.
double DipoleRow(const Geometry& g, int induced, double jt, int mode, const Eval& e)
{
    // A composite Gauss-Legendre rule of 64 equal panels over [-L, L] with 20 nodes each, 1280
    // dipoles in all; it is static so that the nodes are built once.
    static const GaussRule rule = Legendre(20);
    const double D = g.D * kRad, I = g.I * kRad;
    const double u[3] = {std::cos(I) * std::sin(D), std::cos(I) * std::cos(D), std::sin(I)};
    const int panels = 64;
    const double h = 2.0 * g.L / panels;
    CMagDipole dipole(induced);
    double sum = 0.0;
    for (int p = 0; p < panels; ++p)
        for (std::size_t i = 0; i < rule.node.size(); ++i) {
            // Maps a rule node in [-1, 1] into panel p, whose centre is -L + (p + 0.5)h and whose
            // half width is 0.5h; for L = 6 this gives h = 0.1875.
            const double t = -g.L + (p + 0.5 + 0.5 * rule.node[i]) * h;
            // The rule's weights are scaled by the half width, so each panel's weights add up to h
            // and the row integrates the moment per unit length.
            const double w = 0.5 * h * rule.weight[i];
            dipole.SetNonlinearParam(0, 0, g.X + t * u[0]);
            dipole.SetNonlinearParam(1, 0, g.Y + t * u[1]);
            dipole.SetNonlinearParam(2, 0, g.Z + t * u[2]);
            // An induced dipole takes only the weighted Jt in its single linear slot.
            if (induced) {
                dipole.SetLinearParam(0, 0, w * jt);
            } else {
                dipole.SetLinearParam(0, 0, w * g.Jy);
                dipole.SetLinearParam(1, 0, w * g.Jx);
                dipole.SetLinearParam(2, 0, w * g.Jz);
            }
            sum += Field(dipole, mode, e);
        }
    return sum;
}

// Mode 4 of the oracle: the length of the three axis gradients.
double DipoleRowAbsoluteGradient(const Geometry& g, int induced, double jt, const Eval& e)
{
    // Evaluates mode 2 along each unit axis and returns the Euclidean length of the three values,
    // the quantity the pipe's mode 4 must match.
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        Eval a = e;
        a.context[3] = axis == 0;
        a.context[4] = axis == 1;
        a.context[5] = axis == 2;
        const double v = DipoleRow(g, induced, jt, 2, a);
        sum += v * v;
    }
    return std::sqrt(sum);
}

// The defaults -7, -1 and -2 differ from anything the call returns, so a field the call never
// writes stays visible.
struct Derivs {
    int result = -7;
    int count = -1;
    int offset = -2;
    double out[8] = {0};
};

// size limits how many slots of out the call may write; 8 leaves room for every moment component.
Derivs Linear(CMagPipe& p, int mode, const Eval& e, int size = 8)
{
    Derivs r;
    double grad3[3];
    r.result = p.GetLinearDerivatives(mode, e.context, r.out, size, grad3, e.x, e.y, e.z, e.cx,
                                      e.cy, e.cz, e.fx, e.fy, e.fz, -1, &r.count, &r.offset);
    return r;
}

// Sets the parameter to v0 + step and v0 - step, returns (up - down) / (2 step), and restores v0
// so that the object is unchanged for the next component.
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

std::string Label(int g, int mode)
{
    return "geometry " + std::to_string(g) + " mode " + std::to_string(mode);
}

// Sets the field-mode filter from inside a derived class; with a nonzero filter the pipe answers
// only the given mode.
struct Filtered : CMagPipe {
    Filtered(int induced, int mode) : CMagPipe(induced) { m_fieldModeFilter = mode; }
};

}  // namespace

// ---- construction ----

TEST(CMagPipe, ConstructionAndCounts)
{
    // The vector pipe reports three free moment components and the induced one only Jt, while the
    // vector pipe's totals are 3 linear and 6 nonlinear.
    CMagPipe p(0), ind(1);
    char name[80];
    ASSERT_EQ(p.GetClassName(name, 80), 1);
    EXPECT_STREQ(name, "CMagPipe");
    ASSERT_EQ(p.GetObjectName(name, 80), 1);
    EXPECT_STREQ(name, "pipe_segment");
    EXPECT_EQ(p.GetLinearDerivativeKind(), DerivNumeric);
    EXPECT_EQ(p.GetNonlinearDerivativeKind(), DerivNumeric);
    EXPECT_EQ(p.ContributesToModel(), 1);
    EXPECT_EQ(p.GetLinearCount(), 3);
    EXPECT_EQ(ind.GetLinearCount(), 1);
    EXPECT_EQ(ind.IsInducedOnly(), 1);
    EXPECT_EQ(p.GetTotalLinearCount(), 3);
    EXPECT_EQ(p.GetTotalNonlinearCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.IsNonlinearFixed(i), 0);
        EXPECT_EQ(p.GetNonlinearEntry(i, ParamValue), 0.0);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.IsLinearFixed(i), 0);
}

// ---- values ----

TEST(CMagPipe, ValuesMatchARowOfDipolesInModesOneTwoAndFour)
{
    // The relative tolerance of 1e-11 asks the 1280-node quadrature to match the pipe's own
    // evaluation to near rounding in modes 1, 2 and 4, for both kinds of pipe.
    for (int induced = 0; induced <= 1; ++induced)
        for (int gi = 0; gi < kGeometryCount; ++gi) {
            const Geometry& g = kGeometries[gi];
            CMagPipe p(induced);
            Place(p, g);
            const double jt = 37.5;
            // The induced pipe takes Jt = 37.5 in slot 0, replacing the Jx that Place wrote there.
            if (induced) p.SetLinearParam(0, 0, jt);
            const Eval e = MakeEval(g);
            for (int mode : {1, 2}) {
                const double expected = DipoleRow(g, induced, jt, mode, e);
                EXPECT_NEAR(Field(p, mode, e), expected, 1e-11 * std::fabs(expected))
                    << Label(gi, mode) << " induced " << induced;
            }
            const double abs = DipoleRowAbsoluteGradient(g, induced, jt, e);
            EXPECT_NEAR(Field(p, 4, e), abs, 1e-11 * abs) << Label(gi, 4);
        }
}

TEST(CMagPipe, HorizontalPipeAlongYBelowThePoint)
{
    // D = I = 0: the pipe runs along y and its local axes are the model's. Straight above its
    // centre at height h, with a vertical field and moment, the anomaly is the bisector K_zz =
    // 2L (2h^2 + L^2) / (h^2 (h^2 + L^2)^(3/2)); along x (m and f along x) it is -K_yy - K_zz.
    const double h = 2.0, L = 5.0;
    const double r3 = std::pow(h * h + L * L, 1.5);
    // With h = 2 and L = 5: r3 = 29^1.5, about 156.17; zz = 330 / (4 * 156.17), about 0.528; and
    // yy = -10 / 156.17, about -0.064.
    const double zz = 2.0 * L * (2.0 * h * h + L * L) / (h * h * r3), yy = -2.0 * L / r3;
    CMagPipe p(0);
    p.SetNonlinearParam(2, 0, h);
    p.SetNonlinearParam(3, 0, L);
    p.SetLinearParam(2, 0, 1.0);
    // The point and the centre are both at the origin, nonlinear 2 puts the pipe at height h, and
    // the field argument (0, 0, 1) is vertical; a null context is accepted in mode 1.
    EXPECT_NEAR(p.ComputeField(1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1), zz, 1e-15 * zz);
    // Along x: Jx, and the field argument fy (the second) lies along x.
    CMagPipe q(0);
    q.SetNonlinearParam(2, 0, h);
    q.SetNonlinearParam(3, 0, L);
    q.SetLinearParam(0, 0, 1.0);
    EXPECT_NEAR(q.ComputeField(1, nullptr, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1), -yy - zz, 1e-15 * zz);
    // Along y (Jy, field argument fx): K_yy.
    CMagPipe y(0);
    y.SetNonlinearParam(2, 0, h);
    y.SetNonlinearParam(3, 0, L);
    y.SetLinearParam(1, 0, 1.0);
    EXPECT_NEAR(y.ComputeField(1, nullptr, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1), yy, 1e-15 * zz);
    // A y moment seen with the field along x gives 0 directly above the pipe's centre, by
    // symmetry.
    EXPECT_NEAR(y.ComputeField(1, nullptr, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1), 0.0, 1e-15 * zz);
}

// At L = 1e-3 the pipe must equal a point dipole at its centre with moment 2L times J, to 1e-6
// relative, in modes 1, 2 and 4.
TEST(CMagPipe, ShortPipeIsADipoleOfMomentTwoL)
{
    for (int gi = 0; gi < kGeometryCount; ++gi) {
        Geometry g = kGeometries[gi];
        g.L = 1e-3;
        const Eval e = MakeEval(g);
        CMagPipe p(0);
        Place(p, g);
        CMagDipole d(0);
        d.SetNonlinearParam(0, 0, g.X);
        d.SetNonlinearParam(1, 0, g.Y);
        d.SetNonlinearParam(2, 0, g.Z);
        d.SetLinearParam(0, 0, 2 * g.L * g.Jy);  // the dipole's first component lies along y
        d.SetLinearParam(1, 0, 2 * g.L * g.Jx);
        d.SetLinearParam(2, 0, 2 * g.L * g.Jz);
        for (int mode : {1, 2, 4}) {
            const double v = Field(d, mode, e);
            EXPECT_NEAR(Field(p, mode, e), v, 1e-6 * std::fabs(v)) << Label(gi, mode);
        }
    }
}

// An induced pipe with Jt = 1 must equal a vector pipe whose moment is the field direction in the
// pipe's x, y, z order, that is (fy, fx, fz).
TEST(CMagPipe, InducedUnitMomentEqualsMomentAlongTheField)
{
    for (int gi = 0; gi < kGeometryCount; ++gi) {
        const Geometry& g = kGeometries[gi];
        const Eval e = MakeEval(g);
        CMagPipe ind(1), vec(0);
        Place(ind, g);
        Place(vec, g);
        ind.SetLinearParam(0, 0, 1.0);
        vec.SetLinearParam(0, 0, e.fy);  // Jx: the field argument along x
        vec.SetLinearParam(1, 0, e.fx);
        vec.SetLinearParam(2, 0, e.fz);
        for (int mode : {1, 2, 4}) {
            const double v = Field(vec, mode, e);
            EXPECT_NEAR(Field(ind, mode, e), v, 1e-14 * std::fabs(v)) << Label(gi, mode);
        }
    }
}

TEST(CMagPipe, RotationAboutZAndReversedAxisChangeNothing)
{
    // Turning pipe, point, field, moment and gradient direction together about the vertical
    // leaves every value as it was; so does the same pipe described from its other end.
    const Geometry& g = kGeometries[0];
    CMagPipe p(0);
    Place(p, g);
    const Eval e = MakeEval(g);
    // A turn of 40 degrees about the vertical; turn maps (x, y) to (c x + s y, -s x + c y).
    const double t = 40.0 * kRad, c = std::cos(t), s = std::sin(t);
    auto turn = [&](double x, double y, double* tx, double* ty) {
        *tx = c * x + s * y;
        *ty = -s * x + c * y;
    };
    Geometry r = g;
    // The pipe's centre turns about the collection centre, so its position relative to the centre
    // turns together with the point.
    turn(g.X - g.cx, g.Y - g.cy, &r.X, &r.Y);
    r.X += g.cx;
    r.Y += g.cy;
    r.D = g.D + 40.0;  // measured from y toward x: a clockwise turn adds to it
    turn(g.Jx, g.Jy, &r.Jx, &r.Jy);
    turn(g.px, g.py, &r.px, &r.py);
    turn(g.sx, g.sy, &r.sx, &r.sy);
    turn(g.nx, g.ny, &r.nx, &r.ny);
    Eval er = MakeEval(r);
    double fxr, fyr;  // the field in x, y order is (fy, fx)
    turn(e.fy, e.fx, &fxr, &fyr);
    er.fx = fyr;
    er.fy = fxr;
    CMagPipe q(0);
    Place(q, r);
    Geometry back = g;
    // D + 180 degrees and -I give the axis -u, and a segment symmetric about its centre is
    // unchanged by that.
    back.D = g.D + 180.0;
    back.I = -g.I;
    CMagPipe b(0);
    Place(b, back);
    for (int mode : {1, 2, 4}) {
        const double v = Field(p, mode, e);
        EXPECT_NEAR(Field(q, mode, er), v, 1e-12 * std::fabs(v)) << mode;
        EXPECT_NEAR(Field(b, mode, e), v, 1e-12 * std::fabs(v)) << mode;
    }
}

TEST(CMagPipe, UnsupportedModesGiveZero)
{
    const Geometry& g = kGeometries[1];
    const Eval e = MakeEval(g);
    for (int induced = 0; induced <= 1; ++induced) {
        CMagPipe p(induced);
        Place(p, g);
        if (induced) p.SetLinearParam(0, 0, 5.0);
        // Modes other than 1, 2 and 4 give a value of 0.0, and the linear derivatives return 0
        // with a count of 0.
        for (int mode : {0, 3, 5, 6, -1}) {
            EXPECT_EQ(Field(p, mode, e), 0.0) << mode;
            const Derivs r = Linear(p, mode, e);
            EXPECT_EQ(r.result, 0) << mode;
            EXPECT_EQ(r.count, 0) << mode;
        }
        // Mode 4 has a value but no moment derivatives.
        EXPECT_NE(Field(p, 4, e), 0.0);
        const Derivs r = Linear(p, 4, e);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.count, 0);
    }
}

// ---- derivatives ----

TEST(CMagPipe, GradientModesMatchDifferencesOfTheField)
{
    // Mode 2 is the derivative of mode 1 along n; mode 4 the length of the gradient.
    for (int gi = 0; gi < kGeometryCount; ++gi) {
        const Geometry& g = kGeometries[gi];
        CMagPipe p(0);
        Place(p, g);
        const Eval e = MakeEval(g);
        // A step of 1e-4 in the line shift (context 0 to 2) moves the evaluation point along n,
        // and the central difference of mode 1 approximates its derivative.
        const double h = 1e-4;
        auto along = [&](const double n[3]) {
            Eval up = e, down = e;
            for (int k = 0; k < 3; ++k) {
                up.context[k] += h * n[k];
                down.context[k] -= h * n[k];
            }
            return (Field(p, 1, up) - Field(p, 1, down)) / (2 * h);
        };
        const double n[3] = {g.nx, g.ny, g.nz};
        const double m2 = Field(p, 2, e);
        const double m4 = Field(p, 4, e);
        // The tolerance scales with the length of n because mode 2 scales with it, by 3 for the
        // last geometry.
        EXPECT_NEAR(m2, along(n), 1e-7 * m4 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]))
            << gi;
        const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
        const double gx = along(ex), gy = along(ey), gz = along(ez);
        EXPECT_NEAR(m4, std::sqrt(gx * gx + gy * gy + gz * gz), 1e-7 * m4) << gi;
    }
}

TEST(CMagPipe, LinearDerivativesMatchCentralDifferences)
{
    for (int induced = 0; induced <= 1; ++induced)
        for (int gi = 0; gi < kGeometryCount; ++gi)
            for (int mode : {1, 2}) {
                const Geometry& g = kGeometries[gi];
                const Eval e = MakeEval(g);
                CMagPipe p(induced);
                Place(p, g);
                if (induced) p.SetLinearParam(0, 0, -250.0);
                // Offsets 5 (nonlinear) and 12 (linear); the linear call reports 12.
                p.SetGlobalOffsets(5, 12);
                const Derivs r = Linear(p, mode, e);
                ASSERT_EQ(r.result, 1) << Label(gi, mode);
                ASSERT_EQ(r.count, induced ? 1 : 3);
                EXPECT_EQ(r.offset, 12);
                const double scale =
                    std::fabs(r.out[0]) + std::fabs(r.out[1]) + std::fabs(r.out[2]);
                for (int k = 0; k < r.count; ++k) {
                    const double v0 = induced ? -250.0 : (k == 0 ? g.Jx : k == 1 ? g.Jy : g.Jz);
                    const double fd = CentralDifference(
                        [&](double v) { p.SetLinearParam(k, 0, v); }, v0,
                        1e-4 * (std::fabs(v0) + 1.0), [&] { return Field(p, mode, e); });
                    EXPECT_NEAR(r.out[k], fd, 1e-9 * scale)
                        << Label(gi, mode) << " induced " << induced << " k " << k;
                }
            }
}

TEST(CMagPipe, LinearDerivativesReproduceTheValue)
{
    for (int gi = 0; gi < kGeometryCount; ++gi) {
        const Geometry& g = kGeometries[gi];
        const Eval e = MakeEval(g);
        CMagPipe p(0);
        Place(p, g);
        for (int mode : {1, 2}) {
            const Derivs r = Linear(p, mode, e);
            // The field is linear in the moment, so summing each component times its derivative
            // reproduces the value itself.
            const double sum = g.Jx * r.out[0] + g.Jy * r.out[1] + g.Jz * r.out[2];
            const double v = Field(p, mode, e);
            EXPECT_NEAR(sum, v, 1e-12 * std::fabs(v)) << Label(gi, mode);
        }
    }
}

TEST(CMagPipe, FixedMomentComponentsAreLeftOut)
{
    const Geometry& g = kGeometries[2];
    const Eval e = MakeEval(g);
    CMagPipe all(0), some(0);
    Place(all, g);
    Place(some, g);
    // With Jy fixed only two derivatives come back, packed together: slot 1 holds the derivative
    // for Jz.
    some.SetLinearParam(1, 1, g.Jy);  // Jy fixed
    for (int mode : {1, 2}) {
        const Derivs a = Linear(all, mode, e);
        const Derivs s = Linear(some, mode, e);
        ASSERT_EQ(s.result, 1);
        ASSERT_EQ(s.count, 2);
        EXPECT_EQ(s.out[0], a.out[0]) << mode;
        EXPECT_EQ(s.out[1], a.out[2]) << mode;
    }
}

// The fit sees only free moment parameters: as many as the derivatives give, so that no column
// of the design is 0 and the degrees of freedom are counted right.
TEST(CMagPipe, CountOfFreeMomentsHonoursTheFixedFlags)
{
    const Geometry& g = kGeometries[2];
    const Eval e = MakeEval(g);
    CMagPipe vector(0), induced(1);
    Place(vector, g);
    Place(induced, g);
    vector.SetLinearParam(1, 1, g.Jy);
    // The test holds both: the list's release must not delete them.
    vector.AddReference();
    induced.AddReference();
    CMagObjectList list;
    list.Add(&vector);
    list.Add(&induced);
    EXPECT_EQ(vector.GetLinearCount(), 2);
    // The list's count adds its members' free counts: 2 for the vector pipe with Jy fixed, plus 1
    // for Jt.
    EXPECT_EQ(list.GetLinearCount(), 3);
    induced.SetLinearParam(0, 1, 2.0);
    // Fixing Jt changes the counts only once UpdateOffsets recounts; null arguments are accepted
    // here.
    list.UpdateOffsets(nullptr, nullptr);
    EXPECT_EQ(induced.GetLinearCount(), 0);
    EXPECT_EQ(list.GetLinearCount(), 2);
    for (int mode : {1, 2}) {
        EXPECT_EQ(Linear(vector, mode, e).count, vector.GetLinearCount()) << mode;
        EXPECT_EQ(Linear(induced, mode, e).count, induced.GetLinearCount()) << mode;
    }
    // ReleaseAll drops the list's references; the extra AddReference calls keep the stack objects
    // from being deleted.
    list.ReleaseAll();
}

TEST(CMagPipe, LinearDerivativeRefusals)
{
    const Geometry& g = kGeometries[0];
    const Eval e = MakeEval(g);
    CMagPipe vec(0), ind(1);
    Place(vec, g);
    Place(ind, g);
    vec.SetGlobalOffsets(4, 9);
    for (int mode : {1, 2}) {
        const Derivs r = Linear(vec, mode, e, 2);  // no room for the moment vector
        EXPECT_EQ(r.result, 0) << mode;
        EXPECT_EQ(r.count, 0) << mode;
        // On refusal the offset is still written (9) while the count is 0.
        EXPECT_EQ(r.offset, 9) << mode;
        // Size 0 leaves no room even for the induced pipe's single Jt.
        EXPECT_EQ(Linear(ind, mode, e, 0).result, 0) << mode;
    }
    ind.SetLinearParam(0, 1, 2.0);  // Jt fixed
    for (int mode : {1, 2}) {
        const Derivs r = Linear(ind, mode, e);
        // With Jt fixed, the induced pipe has no free moment, so the call returns 0 with a count
        // of 0.
        EXPECT_EQ(r.result, 0) << mode;
        EXPECT_EQ(r.count, 0) << mode;
    }
    // The offset is optional.
    int count = -1;
    double out[3], grad3[3];
    // Size 3 is exactly the room the three moment components need.
    EXPECT_EQ(vec.GetLinearDerivatives(1, e.context, out, 3, grad3, e.x, e.y, e.z, e.cx, e.cy, e.cz,
                                       e.fx, e.fy, e.fz, -1, &count, nullptr),
              1);
    EXPECT_EQ(count, 3);
}

TEST(CMagPipe, NonlinearDerivativesAreLeftToDifferences)
{
    const Geometry& g = kGeometries[0];
    const Eval e = MakeEval(g);
    CMagPipe p(0);
    Place(p, g);
    double out[6], grad3[3];
    int count = -1, offset = -1;
    // Nonlinear derivatives always return 0 with a count of 0, whatever the buffer size.
    EXPECT_EQ(p.GetNonlinearDerivatives(1, e.context, out, 6, grad3, e.x, e.y, e.z, e.cx, e.cy,
                                        e.cz, e.fx, e.fy, e.fz, -1, &count, &offset),
              0);
    EXPECT_EQ(count, 0);
}

TEST(CMagPipe, FieldModeFilterHonoursTheBufferSize)
{
    const Geometry& g = kGeometries[0];
    const Eval e = MakeEval(g);
    Filtered p(0, 1);
    Place(p, g);
    // With the filter at 1, mode 1 still gives a value while mode 2 gives 0.0.
    EXPECT_NE(Field(p, 1, e), 0.0);
    EXPECT_EQ(Field(p, 2, e), 0.0);
    EXPECT_EQ(Linear(p, 1, e).result, 1);
    Derivs r;
    for (double& v : r.out) v = 9.0;
    double grad3[3];
    // In a filtered-out mode the result is 0 and the count is 0, and only the first size slots are
    // zeroed, so slot 1 keeps its 9.
    r.result = p.GetLinearDerivatives(2, e.context, r.out, 1, grad3, e.x, e.y, e.z, e.cx, e.cy,
                                      e.cz, e.fx, e.fy, e.fz, -1, &r.count, &r.offset);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.out[0], 0.0);
    EXPECT_EQ(r.out[1], 9.0);  // beyond size: untouched
    const Derivs full = Linear(p, 2, e, 3);
    // With size 3, all three slots are zeroed for the filtered mode.
    EXPECT_EQ(full.out[2], 0.0);
}

TEST(CMagPipe, NonFiniteDirectionGivesNothingAndIsReportedOnce)
{
    const Geometry& g = kGeometries[0];
    const Eval e = MakeEval(g);
    CMagPipe p(0);
    Place(p, g);
    // A NaN declination leaves no frame: each of the 16 field calls and 5 derivative calls gives
    // nothing, and stderr must hold the message exactly once.
    p.SetNonlinearParam(4, 0, std::nan(""));
    testing::internal::CaptureStderr();
    for (int k = 0; k < 5; ++k) {
        for (int mode : {1, 2, 4}) EXPECT_EQ(Field(p, mode, e), 0.0);
        const Derivs r = Linear(p, 1, e);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.count, 0);
    }
    p.SetNonlinearParam(5, 0, HUGE_VAL);  // another direction without a frame
    EXPECT_EQ(Field(p, 1, e), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Abnormal get_rotated call\n");
    // A finite direction again gives values.
    Place(p, g);
    CMagPipe fresh(0);
    Place(fresh, g);
    EXPECT_EQ(Field(p, 1, e), Field(fresh, 1, e));
}

TEST(CMagPipe, ChangedDirectionIsSeenAtTheNextPoint)
{
    // The frame is kept between points; a new D or I must still take effect.
    const Geometry& g = kGeometries[1];
    const Eval e = MakeEval(g);
    CMagPipe p(0);
    Place(p, g);
    const double before = Field(p, 1, e);
    for (int i : {4, 5}) {
        // Adds 0.3 rad to the declination and then to the inclination; after each change, values
        // and mode-2 derivatives must equal exactly those of a fresh pipe built from the same
        // parameters.
        p.SetNonlinearParam(i, 0, p.GetNonlinearEntry(i, ParamValue) + 0.3);
        CMagPipe fresh(0);
        for (int k = 0; k < 6; ++k)
            fresh.SetNonlinearParam(k, 0, p.GetNonlinearEntry(k, ParamValue));
        fresh.SetLinearParam(0, 0, g.Jx);
        fresh.SetLinearParam(1, 0, g.Jy);
        fresh.SetLinearParam(2, 0, g.Jz);
        for (int mode : {1, 2, 4}) EXPECT_EQ(Field(p, mode, e), Field(fresh, mode, e)) << i;
        Derivs a = Linear(p, 2, e), b = Linear(fresh, 2, e);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.out[k], b.out[k]);
    }
    // The two changes together must have moved the value.
    EXPECT_NE(Field(p, 1, e), before);
}

// ---- parameters and report ----

TEST(CMagPipe, InducedPipeExchangesOnlyJt)
{
    // The induced pipe reads and writes only slot 0 (Jt); slots 1 and 2 of the buffer stay at -1.
    CMagPipe ind(1);
    ind.SetLinearParam(0, 0, 5.0);
    double buf[3] = {-1.0, -1.0, -1.0};
    EXPECT_EQ(ind.GetLinearParams(buf, 3, ParamValue), 1);
    EXPECT_EQ(buf[0], 5.0);
    EXPECT_EQ(buf[1], -1.0);
    const double in[3] = {7.0, 8.0, 9.0};
    EXPECT_EQ(ind.SetLinearParams(in, 3, ParamValue), 1);
    ind.SetInducedOnly(0);
    double all[3];
    ind.GetLinearParams(all, 3, ParamValue);
    EXPECT_EQ(all[0], 7.0);
    // Only 7.0 was taken: after switching to vector mode, slots 1 and 2 read 0.0, so the 8 and 9
    // were ignored.
    EXPECT_EQ(all[1], 0.0);
    EXPECT_EQ(all[2], 0.0);
    ind.SetInducedOnly(1);
    // Kind 6 and kind -1 are refused by the induced pipe as well.
    EXPECT_EQ(ind.GetLinearParams(buf, 3, 6), 0);
    EXPECT_EQ(ind.SetLinearParams(in, 3, -1), 0);
}

TEST(CMagPipe, ReportOfAMomentVector)
{
    CMagPipe p(0);
    const double nl[6] = {512345.6789, 6123456.25, 1.5, 12.5, 0.5, -0.25};
    // Nonlinear parameters 1 (Y) and 5 (inclination) are fixed, which makes them print as FIXED
    // instead of with an error.
    for (int i = 0; i < 6; ++i) p.SetNonlinearParam(i, i == 1 || i == 5, nl[i]);
    p.SetLinearParam(0, 0, 30.0);
    p.SetLinearParam(1, 1, -40.0);
    p.SetLinearParam(2, 0, 1.2e6);
    p.CountFreeParameters();
    const double nlErr[4] = {0.25, 1.5e-5, 0.125, 0.01};  // X, Z, L, D
    const double linErr[2] = {2.5, 12345678.0};           // Jx, Jz
    p.SetNonlinearParams(nlErr, 4, ParamError);
    p.SetLinearParams(linErr, 2, ParamError);
    // Angles print in degrees: 0.5 rad is 28.6479, its error of 0.01 rad is 0.572958, and -0.25
    // rad is -14.3239; numbers have six significant digits.
    const std::string expected =
        "CMagPipe Name: pipe_segment\n"
        "Position:\n"
        " X: 512346 +/- 0.25\n"
        " Y: 6.12346e+006 FIXED\n"
        " Z: 1.5 +/- 1.5e-005\n"
        " Half length: 12.5 +/- 0.125\n"
        " Direction declination: 28.6479 +/- 0.572958\n"
        " Direction inclination: -14.3239 FIXED\n"
        "Mag. Moment:\n"
        " Jx: 30 +/- 2.5\n"
        " Jy: -40 FIXED\n"
        " Jz: 1.2e+006 +/- 1.23457e+007\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { p.Print(f); }), expected);
}

TEST(CMagPipe, ReportOfAnInducedPipe)
{
    CMagPipe p(1);
    const double nl[6] = {10.0, -20.0, 3.0, 4.0, kPi / 2, kPi / 4};
    // Only the half length is fixed; the angles pi/2 and pi/4 print as 90 and 45.
    for (int i = 0; i < 6; ++i) p.SetNonlinearParam(i, i == 3, nl[i]);
    p.SetLinearParam(0, 0, 0.125);
    p.SetLinearParam(1, 0, 99.0);  // no role: not printed
    const std::string head =
        "CMagPipe Name: pipe_segment\n"
        "Position:\n"
        " X: 10 +/- 0\n"
        " Y: -20 +/- 0\n"
        " Z: 3 +/- 0\n"
        " Half length: 4 FIXED\n"
        " Direction declination: 90 +/- 0\n"
        " Direction inclination: 45 +/- 0\n"
        "Mag. Moment - induced only:\n";
    // The induced report names the moment "induced only" and prints a single Jtotal line.
    EXPECT_EQ(CaptureText([&](FILE* f) { p.Print(f); }), head + " Jtotal: 0.125 +/- 0\n");
    // Fixing Jt replaces "+/- 0" with FIXED.
    p.SetLinearParam(0, 1, 0.125);
    EXPECT_EQ(CaptureText([&](FILE* f) { p.Print(f); }), head + " Jtotal: 0.125 FIXED\n");
}

TEST(CMagPipe, FieldGradientAlongTheModelAxes)
{
    for (int gi = 0; gi < kGeometryCount; ++gi) {
        const Geometry& g = kGeometries[gi];
        const Eval e = MakeEval(g);
        CMagPipe p(0);
        Place(p, g);
        double grad[3];
        // GetFieldGradient fills the gradient along the model axes; its dot product with n must
        // give mode 2 and its length mode 4.
        ASSERT_TRUE(p.GetFieldGradient(2, e.context, e.x, e.y, e.z, e.cx, e.cy, e.cz, e.fx, e.fy,
                                       e.fz, grad));
        const double m4 = Field(p, 4, e);
        // The factor 3 allows for the last geometry's direction of length 3.
        EXPECT_NEAR(g.nx * grad[0] + g.ny * grad[1] + g.nz * grad[2], Field(p, 2, e),
                    1e-13 * m4 * 3);
        EXPECT_NEAR(std::sqrt(grad[0] * grad[0] + grad[1] * grad[1] + grad[2] * grad[2]), m4,
                    1e-13 * m4);
    }
    CMagPipe p(0);
    Place(p, kGeometries[0]);
    // A NaN inclination makes the call return false and leave grad untouched; stderr is captured
    // so that the message stays out of the test output.
    p.SetNonlinearParam(5, 0, std::nan(""));
    const Eval e = MakeEval(kGeometries[0]);
    double grad[3] = {7, 7, 7};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        p.GetFieldGradient(4, e.context, e.x, e.y, e.z, e.cx, e.cy, e.cz, e.fx, e.fy, e.fz, grad));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(grad[0], 7.0);
}
