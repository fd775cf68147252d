// The fit problem over a small survey: two lines (one running diagonally, so that its shift axes
// are not the identity) with free shifts and backgrounds, a dipole and a plane background. The
// Jacobian is checked against central differences of the problem's own model in both parameter
// layouts; the fit steps run against stand-in solvers and against the SVD solver on a survey with
// a known answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CLinearFitSettings.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagLinearBackground.h"
#include "CMagObjectList.h"
#include "CMagQuadraticBackground.h"
#include "SolveLinearSvd.h"

namespace {

const double kRad = 0.017453292519943295;

std::string Capture(const std::function<void(FILE*)>& writer)
{
    char* text = nullptr;
    std::size_t length = 0;
    FILE* f = open_memstream(&text, &length);
    if (!f) return "<no memory stream>";
    writer(f);
    std::fclose(f);
    std::string result(text, length);
    std::free(text);
    return result;
}

// Line 1 runs at azimuth 30 (from y toward x), line 2 due east further north.
const int kLine1Points = 12;
const int kLine2Points = 10;

struct Survey {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;
    CMagGradProfile* line1 = nullptr;
    CMagGradProfile* line2 = nullptr;
    CMagDipole* dipole = nullptr;
    CMagLinearBackground* background = nullptr;

    // With pointDirections the lines store every point's direction (the common one, exactly)
    // instead of sharing it, so that the points come one by one rather than as columns.
    explicit Survey(int mode, int induced = 0, bool pointDirections = false)
    {
        line1 = new CMagGradProfile;
        line2 = new CMagGradProfile;
        line1->Reset("L1");
        line2->Reset("L2");
        for (CMagGradProfile* line : {line1, line2}) {
            line->SetFieldMode(mode);
            line->SetDirection(0.3, -0.2, 0.93);
        }
        double d[3] = {0.0, 0.0, 1.0};
        if (pointDirections) {
            line1->GetDirection(0, d);
            line1->UsePointDirections();
            line2->UsePointDirections();
        }
        const double ux = std::sin(30.0 * kRad), uy = std::cos(30.0 * kRad);
        for (int i = 0; i < kLine1Points; ++i) {
            const double t = 2.0 * i - 11.0;
            line1->AddPoint(500.0 + t * ux, 300.0 + t * uy, 0.0, 48000.0 + i, -0.3 + 0.05 * i, d[0],
                            d[1], d[2]);
        }
        for (int i = 0; i < kLine2Points; ++i)
            line2->AddPoint(490.0 + 2.5 * i, 308.0, 0.0, 48010.0 - i, -0.5, d[0], d[1], d[2]);
        line1->separation = 0.7;
        line2->separation = 0.7;
        collection.Add(line1);
        collection.Add(line2);
        list.Add(line1);
        list.Add(line2);
        line1->FitDirection();
        line2->FitDirection();

        dipole = new CMagDipole(induced);
        dipole->SetNonlinearParam(0, 0, 503.0);
        dipole->SetNonlinearParam(1, 0, 302.0);
        dipole->SetNonlinearParam(2, 0, 4.0);
        dipole->SetLinearParam(0, 0, 200.0);
        if (!induced) {
            dipole->SetLinearParam(1, 0, -150.0);
            dipole->SetLinearParam(2, 0, 400.0);
        }
        list.Add(dipole);

        background = new CMagLinearBackground;
        background->SetLinearParam(0, 0, 0.3);
        background->SetLinearParam(1, 0, -0.2);
        background->SetLinearParam(2, 1, 0.0);  // C fixed, as the programs do
        background->SetLinearParam(3, 0, 12.0);
        list.Add(background);

        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(65.0, 5.0, 80.0);
        FreeLineCorrections(line1, 0.4, -0.3, 5.0, 0.02);
        FreeLineCorrections(line2, -0.25, 0.6, -3.0, -0.05);
        Refresh();
    }

    static void FreeLineCorrections(CMagGradProfile* line, double sx, double sy, double B, double A)
    {
        line->SetNonlinearParam(0, 0, sx);
        line->SetNonlinearParam(1, 0, sy);
        line->SetLinearParam(0, 0, B);
        line->SetLinearParam(1, 0, A);
    }

    void Refresh()
    {
        int nL = 0, nN = 0;
        collection.UpdateBounds();
        list.UpdateOffsets(&nL, &nN);
    }

    int m() { return collection.GetPointCount(); }
    int nL() { return list.GetLinearCount(); }
    int nN() { return list.GetNonlinearCount(); }
    int n() { return nL() + nN(); }
};

std::vector<double> Model(CMagFitProblem& p, int m)
{
    std::vector<double> v(m);
    EXPECT_EQ(p.ComputeModel(v.data(), m, 0), 1);
    return v;
}

// Central differences of the model, column c at out[g + c * m], with set/get of one layout.
std::vector<double> DifferenceJacobian(CMagFitProblem& p, int m, int n,
                                       const std::function<void(std::vector<double>&)>& get,
                                       const std::function<void(const std::vector<double>&)>& set)
{
    std::vector<double> params(n), jac(static_cast<std::size_t>(m) * n);
    get(params);
    for (int c = 0; c < n; ++c) {
        const double step = 1e-3;
        std::vector<double> q = params;
        q[c] = params[c] + step;
        set(q);
        const std::vector<double> up = Model(p, m);
        q[c] = params[c] - step;
        set(q);
        const std::vector<double> down = Model(p, m);
        for (int g = 0; g < m; ++g)
            jac[g + static_cast<std::size_t>(c) * m] = (up[g] - down[g]) / (2 * step);
    }
    set(params);
    return jac;
}

void ExpectColumnsClose(const std::vector<double>& actual, const std::vector<double>& expected,
                        int m, int n, const std::string& what)
{
    for (int c = 0; c < n; ++c) {
        double scale = 0.0;
        for (int g = 0; g < m; ++g) scale = std::fmax(scale, std::fabs(expected[g + c * m]));
        for (int g = 0; g < m; ++g)
            EXPECT_NEAR(actual[g + c * m], expected[g + c * m], 1e-6 * scale + 1e-12)
                << what << " row " << g << " column " << c;
    }
}

// Whether a line holds computed values: the range of an empty column leaves min and max alone.
bool HasComputedValues(const CMagProfile& line)
{
    double lo = 1e300, hi = -1e300;
    line.GetValueRange(1, &lo, &hi);
    return lo != 1e300;
}

// Central differences in the global layout (all free parameters).
std::vector<double> GlobalDifferences(Survey& s)
{
    const int n = s.n();
    return DifferenceJacobian(
        s.problem, s.m(), n,
        [&](std::vector<double>& v) { ASSERT_EQ(s.problem.GetParameters(v.data(), n, 0), 1); },
        [&](const std::vector<double>& v) {
            ASSERT_EQ(s.problem.SetParameters(v.data(), n, 0), 1);
        });
}

}  // namespace

// ---- Earth field ----

TEST(CMagFitProblem, FieldDirection)
{
    CMagFitProblem p;
    double fx, fy, fz, az;
    p.GetFieldDirection(&fx, &fy, &fz, &az);  // the defaults: I 90, D 0, azimuth 90
    EXPECT_NEAR(fx, 0.0, 1e-15);
    EXPECT_NEAR(fy, 0.0, 1e-15);
    EXPECT_NEAR(fz, 1.0, 1e-15);
    EXPECT_EQ(az, 90.0);

    struct Case {
        double I, D, az, fx, fy, fz;
    } cases[] = {
        {90.0, 0.0, 90.0, 0.0, 0.0, 1.0},
        {0.0, 0.0, 90.0, 1.0, 0.0, 0.0},   // horizontal, due north: the first component (y)
        {0.0, 90.0, 90.0, 0.0, 1.0, 0.0},  // horizontal, due east: the second component (x)
        {60.0, 10.0, 100.0, 0.5, 0.0, std::sqrt(0.75)},
        {-30.0, -20.0, 40.0, std::sqrt(0.75) * std::cos(30.0 * kRad),
         std::sqrt(0.75) * std::sin(30.0 * kRad), -0.5},
    };
    for (const Case& c : cases) {
        p.SetEarthField(c.I, c.D, c.az);
        p.GetFieldDirection(&fx, &fy, &fz, &az);
        EXPECT_NEAR(fx, c.fx, 1e-15) << c.I << " " << c.D << " " << c.az;
        EXPECT_NEAR(fy, c.fy, 1e-15) << c.I << " " << c.D << " " << c.az;
        EXPECT_NEAR(fz, c.fz, 1e-15) << c.I << " " << c.D << " " << c.az;
        EXPECT_EQ(az, c.az);
    }
}

TEST(CMagFitProblem, NothingWithoutCollectionOrList)
{
    CMagFitProblem p;
    double buf[8] = {0};
    int m = -1;
    EXPECT_EQ(p.GetCounts(&m, nullptr, nullptr), 0);
    EXPECT_EQ(p.GetObservedValues(buf), 0);
    EXPECT_EQ(p.GetJacobian(buf, 1), 0);
    EXPECT_EQ(p.GetJacobianRow(buf, 0, 8), 0);
    EXPECT_EQ(p.GetParameters(buf, 8, 0), 0);
    EXPECT_EQ(p.ComputeModel(buf, 8, 0), 0);
    EXPECT_EQ(p.ComputePointModel(0, 0), 0.0);
    EXPECT_EQ(p.GetDerivativeKind(), 0);
    EXPECT_EQ(p.StoreModel(0, 0), 0);
    EXPECT_EQ(p.GetLinearParameters(buf, 8, 1, 0), 0);
    EXPECT_EQ(p.GetDataCollection(), nullptr);
    EXPECT_EQ(p.FitLinear(SolveLinearSvd, buf, 1, nullptr, 0, 1), 0);
    EXPECT_EQ(p.linearRms, -1.0);
    EXPECT_EQ(p.nonlinearRms, -1.0);
}

// ---- model ----

TEST(CMagFitProblem, ModelIsTheSumOfTheObjectsAroundTheCentre)
{
    Survey s(1);
    const int m = s.m();
    ASSERT_EQ(m, kLine1Points + kLine2Points);
    double cx, cy, cz, fx, fy, fz, az;
    s.collection.GetCentre(&cx, &cy, &cz);
    s.problem.GetFieldDirection(&fx, &fy, &fz, &az);
    const std::vector<double> model = Model(s.problem, m);
    std::vector<double> residual(m), observed(m);
    ASSERT_EQ(s.problem.ComputeModel(residual.data(), m, 1), 1);
    ASSERT_EQ(s.problem.GetObservedValues(observed.data()), 1);
    double x, y, z, value, ctx[10];
    int local;
    for (int g = 0; g < m; ++g) {
        CMagData* set = s.collection.GetPoint(g, &x, &y, &z, &value, &local, ctx, 10, 0);
        ASSERT_NE(set, nullptr);
        double sum = 0.0;
        sum += s.line1->ComputeField(1, ctx, x - cx, y - cy, z - cz, cx, cy, cz, fx, fy, fz,
                                     set == s.line1 ? local : -1);
        sum += s.line2->ComputeField(1, ctx, x - cx, y - cy, z - cz, cx, cy, cz, fx, fy, fz,
                                     set == s.line2 ? local : -1);
        sum += s.dipole->ComputeField(1, ctx, x - cx, y - cy, z - cz, cx, cy, cz, fx, fy, fz, -1);
        sum +=
            s.background->ComputeField(1, ctx, x - cx, y - cy, z - cz, cx, cy, cz, fx, fy, fz, -1);
        EXPECT_DOUBLE_EQ(model[g], sum) << g;
        EXPECT_EQ(observed[g], value);
        EXPECT_DOUBLE_EQ(residual[g], value - sum);
        EXPECT_DOUBLE_EQ(s.problem.ComputePointModel(g, 0), model[g]);
        EXPECT_DOUBLE_EQ(s.problem.ComputePointModel(g, 1), residual[g]);
    }
    EXPECT_EQ(s.problem.ComputePointModel(m, 0), 0.0);
    EXPECT_EQ(s.problem.ComputePointModel(-1, 0), 0.0);
}

TEST(CMagFitProblem, ModelNeedsRoomForEveryPoint)
{
    Survey s(1);
    const int m = s.m();
    std::vector<double> buf(m, 42.0);
    EXPECT_EQ(s.problem.ComputeModel(buf.data(), m - 1, 0), 0);
    for (double v : buf) EXPECT_EQ(v, 42.0);
}

TEST(CMagFitProblem, LineBackgroundsActOnTheirOwnPointsOnly)
{
    Survey s(1);
    const int m = s.m();
    const std::vector<double> before = Model(s.problem, m);
    s.line2->SetLinearParam(0, 0, 1000.0);  // line 2's B
    const std::vector<double> after = Model(s.problem, m);
    for (int g = 0; g < m; ++g) {
        if (g < kLine1Points)
            EXPECT_EQ(after[g], before[g]) << g;
        else
            EXPECT_NEAR(after[g] - before[g], 1003.0, 1e-9) << g;
    }
    // Line 2's background columns are 0 at line 1's rows; its B column is 1 at its own.
    std::vector<double> J(static_cast<std::size_t>(m) * s.n());
    ASSERT_EQ(s.problem.GetJacobian(J.data(), 1), 1);
    const int bColumn = s.line2->GetLinearOffset(), aColumn = bColumn + 1;
    for (int g = 0; g < m; ++g) {
        EXPECT_EQ(J[g + bColumn * m], g < kLine1Points ? 0.0 : 1.0) << g;
        EXPECT_EQ(J[g + aColumn * m], g < kLine1Points ? 0.0 : g - kLine1Points) << g;
    }
}

// ---- Jacobian against central differences ----

class JacobianByMode : public ::testing::TestWithParam<int> {};

TEST_P(JacobianByMode, GlobalLayoutMatchesCentralDifferences)
{
    Survey s(GetParam());
    const int m = s.m(), n = s.n();
    ASSERT_EQ(s.nN(), 2 + 2 + 3);
    ASSERT_EQ(s.nL(), 2 + 2 + 3 + 3);
    // The diagonal line's shift axes are not the identity.
    double axes[3][3];
    s.line1->GetShiftAxes(axes);
    EXPECT_NEAR(axes[0][0], std::sin(30.0 * kRad), 1e-9);
    EXPECT_NEAR(axes[0][1], std::cos(30.0 * kRad), 1e-9);

    std::vector<double> J(static_cast<std::size_t>(m) * n, 7.0);
    ASSERT_EQ(s.problem.GetJacobian(J.data(), 1), 1);
    const std::vector<double> fd = GlobalDifferences(s);
    ExpectColumnsClose(J, fd, m, n, "mode " + std::to_string(GetParam()));

    // The shift columns really carry the source's position derivatives.
    const int shift = s.line1->GetNonlinearOffset();
    double norm = 0.0;
    for (int g = 0; g < kLine1Points; ++g) norm += std::fabs(J[g + shift * m]);
    EXPECT_GT(norm, 0.0);

    // Row-major is the same matrix; one row is the same row.
    std::vector<double> R(static_cast<std::size_t>(m) * n);
    ASSERT_EQ(s.problem.GetJacobian(R.data(), 0), 1);
    std::vector<double> row(n + 3, 9.0);
    EXPECT_EQ(s.problem.GetJacobianRow(row.data(), 0, n - 1), 0);
    EXPECT_EQ(s.problem.GetJacobianRow(row.data(), m, n), 0);
    for (int g = 0; g < m; ++g) {
        ASSERT_EQ(s.problem.GetJacobianRow(row.data(), g, n + 3), 1);
        for (int c = 0; c < n; ++c) {
            EXPECT_EQ(R[g * n + c], J[g + c * m]);
            EXPECT_EQ(row[c], J[g + c * m]);
        }
    }
}

TEST_P(JacobianByMode, LinearLayoutMatchesCentralDifferences)
{
    Survey s(GetParam());
    const int m = s.m(), nL = s.nL(), nN = s.nN(), n = nL + nN;
    std::vector<double> A(static_cast<std::size_t>(m) * nL), observed(m);
    ASSERT_EQ(s.problem.GetLinearDesign(A.data(), observed.data(), 1), 1);
    const std::vector<double> fd = DifferenceJacobian(
        s.problem, m, nL,
        [&](std::vector<double>& v) {
            ASSERT_EQ(s.problem.GetLinearParameters(v.data(), nL, 1, 0), nL);
        },
        [&](const std::vector<double>& v) {
            ASSERT_EQ(s.problem.SetLinearParameters(v.data(), nL, 1, 0), nL);
        });
    ExpectColumnsClose(A, fd, m, nL, "mode " + std::to_string(GetParam()));

    // The design is the linear block of the Jacobian, and observed are the observed values.
    std::vector<double> J(static_cast<std::size_t>(m) * n), obs(m);
    ASSERT_EQ(s.problem.GetJacobian(J.data(), 1), 1);
    ASSERT_EQ(s.problem.GetObservedValues(obs.data()), 1);
    for (int g = 0; g < m; ++g) {
        EXPECT_EQ(observed[g], obs[g]);
        for (int c = 0; c < nL; ++c) EXPECT_EQ(A[g + c * m], J[g + (nN + c) * m]);
    }
    std::vector<double> Arow(static_cast<std::size_t>(m) * nL);
    ASSERT_EQ(s.problem.GetLinearDesign(Arow.data(), observed.data(), 0), 1);
    for (int g = 0; g < m; ++g)
        for (int c = 0; c < nL; ++c) EXPECT_EQ(Arow[g * nL + c], A[g + c * m]);
}

INSTANTIATE_TEST_SUITE_P(Modes, JacobianByMode, ::testing::Values(1, 2, 3, 4));

TEST(CMagFitProblem, JacobianOfAnInducedDipole)
{
    Survey s(1, 1);
    const int m = s.m(), n = s.n();
    ASSERT_EQ(s.nL(), 2 + 2 + 1 + 3);
    std::vector<double> J(static_cast<std::size_t>(m) * n);
    ASSERT_EQ(s.problem.GetJacobian(J.data(), 1), 1);
    const std::vector<double> fd = GlobalDifferences(s);
    ExpectColumnsClose(J, fd, m, n, "induced");
}

TEST(CMagFitProblem, ShiftOfANonContributingLineIsFilledAtItsOwnRowsOnly)
{
    Survey s(1);
    // Line 2: background fixed at 0 (it does not contribute), X-shift free.
    s.line2->SetLinearParam(0, 1, 0.0);
    s.line2->SetLinearParam(1, 1, 0.0);
    s.line2->SetNonlinearParam(1, 1, 0.0);
    ASSERT_EQ(s.line2->ContributesToModel(), 0);
    s.Refresh();
    const int m = s.m(), n = s.n();
    std::vector<double> J(static_cast<std::size_t>(m) * n);
    ASSERT_EQ(s.problem.GetJacobian(J.data(), 1), 1);
    const int column = s.line2->GetNonlinearOffset();
    double own = 0.0;
    for (int g = 0; g < m; ++g) {
        if (g < kLine1Points)
            EXPECT_EQ(J[g + column * m], 0.0) << g;
        else
            own += std::fabs(J[g + column * m]);
    }
    EXPECT_GT(own, 0.0);
    const std::vector<double> fd = GlobalDifferences(s);
    ExpectColumnsClose(J, fd, m, n, "non-contributing line");
}

// ---- parameters ----

TEST(CMagFitProblem, ParameterRoundTripLeavesTheObjectsUnchanged)
{
    Survey s(2);
    const int n = s.n();
    std::vector<double> p(n), q(n);
    ASSERT_EQ(s.problem.GetParameters(p.data(), n - 1, 0), 0);
    ASSERT_EQ(s.problem.GetParameters(p.data(), n, 0), 1);
    // Layout: line shifts, dipole position, then line backgrounds, moment, background.
    const double expected[] = {0.4,  -0.3,  -0.25, 0.6,    503.0, 302.0, 4.0,  5.0, 0.02,
                               -3.0, -0.05, 200.0, -150.0, 400.0, 0.3,   -0.2, 12.0};
    ASSERT_EQ(n, 17);
    for (int i = 0; i < n; ++i) EXPECT_EQ(p[i], expected[i]) << i;
    ASSERT_EQ(s.problem.SetParameters(p.data(), n, 0), 1);
    ASSERT_EQ(s.problem.GetParameters(q.data(), n, 0), 1);
    EXPECT_EQ(p, q);
    EXPECT_EQ(s.dipole->GetNonlinearEntry(0, ParamValue), 503.0);
    EXPECT_EQ(s.line1->GetNonlinearEntry(0, ParamValue), 0.4);
    // The separate vectors.
    std::vector<double> nl(7), lin(10), linGlobal(17, 0.0);
    EXPECT_EQ(s.problem.GetNonlinearParameters(nl.data(), 7, 0), 7);
    EXPECT_EQ(s.problem.GetLinearParameters(lin.data(), 10, 1, 0), 10);
    EXPECT_EQ(s.problem.GetLinearParameters(linGlobal.data(), 17, 0, 0), 10);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(nl[i], expected[i]);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(lin[i], expected[7 + i]);
        EXPECT_EQ(linGlobal[7 + i], expected[7 + i]);
    }
}

TEST(CMagFitProblem, DerivativeKindIsTheSmallestOverContributingObjects)
{
    Survey s(1);
    EXPECT_EQ(s.problem.GetDerivativeKind(), DerivNumeric);  // the lines offer numerical only

    CMagDataCollection collection;
    CMagObjectList list;
    list.Add(new CMagDipole(0));
    list.Add(new CMagLinearBackground);
    CMagFitProblem p;
    p.dataCollection = &collection;
    p.objectList = &list;
    EXPECT_EQ(p.GetDerivativeKind(), DerivAnalytic);
}

// ---- stored model and report ----

TEST(CMagFitProblem, StoreModelHandsTheValuesToTheLines)
{
    Survey s(1);
    const int m = s.m();
    const std::vector<double> model = Model(s.problem, m);
    ASSERT_EQ(s.problem.StoreModel(0, 0), 1);
    for (int i = 0; i < kLine1Points; ++i) EXPECT_EQ(s.line1->GetComputedValue(i), model[i]);
    for (int i = 0; i < kLine2Points; ++i)
        EXPECT_EQ(s.line2->GetComputedValue(i), model[kLine1Points + i]);
    ASSERT_EQ(s.problem.StoreModel(1, 0), 1);
    EXPECT_DOUBLE_EQ(s.line1->GetComputedValue(3), s.line1->GetValue(3) - model[3]);
    ASSERT_EQ(s.problem.StoreModel(0, 1), 1);
    EXPECT_EQ(s.line2->GetValue(4), model[kLine1Points + 4]);
}

// Points added to a line after the collection took it move the collection's centre, about which
// a background is evaluated: StoreModel measures about the centre as it is now.
TEST(CMagFitProblem, StoreModelRefreshesTheCentreItEvaluatesAbout)
{
    CMagDataCollection collection;
    CMagObjectList list;
    auto* line = new CMagGradProfile();
    line->AddPoint(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    collection.Add(line);  // the centre is that one point for now
    list.Add(line);
    for (int i = 1; i <= 10; ++i) line->AddPoint(4.0 * i, 2.0 * i, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    auto* plane = new CMagLinearBackground();
    plane->SetLinearParam(0, 0, 1.5);  // slope along x
    plane->SetLinearParam(1, 0, 0.0);
    plane->SetLinearParam(2, 1, 0.0);
    plane->SetLinearParam(3, 0, 0.0);
    list.Add(plane);
    CMagFitProblem problem;
    problem.dataCollection = &collection;
    problem.objectList = &list;
    ASSERT_EQ(problem.StoreModel(0, 0), 1);
    // The true centre lies at x = 20, so the plane gives 1.5 (x - 20).
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(line->GetComputedValue(i), 1.5 * (4.0 * i - 20.0), 1e-12) << i;
}

TEST(CMagFitProblem, PrintObjectsIsTheNumberedListReport)
{
    Survey s(1);
    std::string expected;
    int k = 1;
    for (CMagObject* obj :
         {static_cast<CMagObject*>(s.line1), static_cast<CMagObject*>(s.line2),
          static_cast<CMagObject*>(s.dipole), static_cast<CMagObject*>(s.background)})
        expected +=
            "\n\nObject #" + std::to_string(k++) + "\n" + Capture([&](FILE* f) { obj->Print(f); });
    EXPECT_EQ(Capture([&](FILE* f) { s.problem.PrintObjects(f); }), expected);
    CMagFitProblem empty;
    EXPECT_EQ(Capture([&](FILE* f) { empty.PrintObjects(f); }), "");
}

// ---- linear step ----

namespace {

struct SolverRecord {
    int calls = 0;
    int m = 0, nL = 0, pass = 0;
    std::vector<double> A, observed, x;
    const CLinearFitSettings* settings = nullptr;
    int result = 1;
    std::vector<double> solution;
};
SolverRecord g_solver;

int StandInSolver(int m, int nL, const double* A, const double* observed, double* x,
                  const CLinearFitSettings* settings, double* fitted, double* rms, double* maxAbs,
                  double* errors, int pass)
{
    SolverRecord& r = g_solver;
    ++r.calls;
    r.m = m;
    r.nL = nL;
    r.pass = pass;
    r.settings = settings;
    r.A.assign(A, A + static_cast<std::size_t>(m) * nL);
    r.observed.assign(observed, observed + m);
    r.x.assign(x, x + nL);
    for (int i = 0; i < nL; ++i) {
        x[i] = r.solution[i];
        errors[i] = 0.5 + i;
    }
    for (int g = 0; g < m; ++g) fitted[g] = 1000.0 + g;
    *rms = 2.5;
    *maxAbs = 7.5;
    return r.result;
}

}  // namespace

TEST(CMagFitProblem, FitLinearHandsTheDesignToTheSolverAndStoresItsResult)
{
    Survey s(1);
    const int m = s.m(), nL = s.nL();
    g_solver = SolverRecord();
    for (int i = 0; i < nL; ++i) g_solver.solution.push_back(10.0 * (i + 1));
    std::vector<double> A(static_cast<std::size_t>(m) * nL), observed(m);
    ASSERT_EQ(s.problem.GetLinearDesign(A.data(), observed.data(), 1), 1);

    CLinearFitSettings settings;
    double rms = -3.0;
    ASSERT_EQ(s.problem.FitLinear(StandInSolver, &rms, 1, &settings, 4, 1), 1);
    ASSERT_EQ(g_solver.calls, 1);
    EXPECT_EQ(g_solver.m, m);
    EXPECT_EQ(g_solver.nL, nL);
    EXPECT_EQ(g_solver.pass, 4);
    EXPECT_EQ(g_solver.settings, &settings);
    EXPECT_EQ(g_solver.A, A);
    EXPECT_EQ(g_solver.observed, observed);
    const std::vector<double> start = {5.0,    0.02,  -3.0, -0.05, 200.0,
                                       -150.0, 400.0, 0.3,  -0.2,  12.0};
    EXPECT_EQ(g_solver.x, start);

    EXPECT_EQ(rms, 2.5);
    EXPECT_EQ(s.problem.linearRms, 2.5);
    EXPECT_EQ(s.problem.linearMaxAbs, 7.5);
    std::vector<double> values(nL), errors(nL);
    s.problem.GetLinearParameters(values.data(), nL, 1, ParamValue);
    s.problem.GetLinearParameters(errors.data(), nL, 1, ParamError);
    for (int i = 0; i < nL; ++i) {
        EXPECT_EQ(values[i], 10.0 * (i + 1));
        EXPECT_EQ(errors[i], 0.5 + i);
    }
    EXPECT_EQ(s.line1->GetComputedValue(0), 1000.0);
    EXPECT_EQ(s.line2->GetComputedValue(0), 1000.0 + kLine1Points);
    EXPECT_EQ(s.dipole->GetNonlinearEntry(0, ParamValue), 503.0);  // nonlinear ones stay
}

TEST(CMagFitProblem, FitLinearWithoutStoreOrWithAFailingSolverStoresNothing)
{
    for (int failing = 0; failing <= 1; ++failing) {
        Survey s(1);
        const int nL = s.nL();
        g_solver = SolverRecord();
        g_solver.solution.assign(nL, 99.0);
        g_solver.result = failing ? 0 : 1;
        double rms = -3.0;
        EXPECT_EQ(s.problem.FitLinear(StandInSolver, &rms, 1, nullptr, 0, failing ? 1 : 0),
                  failing ? 0 : 1);
        EXPECT_EQ(s.problem.linearRms, -1.0);
        std::vector<double> values(nL);
        s.problem.GetLinearParameters(values.data(), nL, 1, ParamValue);
        EXPECT_EQ(values[0], 5.0);
        EXPECT_EQ(values[nL - 1], 12.0);
        EXPECT_FALSE(HasComputedValues(*s.line1));
    }
}

TEST(CMagFitProblem, FitLinearWithNoFreeLinearParameter)
{
    CMagDataCollection collection;
    CMagObjectList list;
    CMagGradProfile* line = new CMagGradProfile;
    line->Reset("L");
    line->AddPoint(0, 0, 0, 1.0, 0, 0, 0, 1);
    collection.Add(line);
    list.Add(line);
    CMagLinearBackground* background = new CMagLinearBackground;
    for (int i = 0; i < 4; ++i) background->SetLinearParam(i, 1, 1.0);
    list.Add(background);
    CMagFitProblem p;
    p.dataCollection = &collection;
    p.objectList = &list;
    g_solver = SolverRecord();
    double rms = -3.0;
    EXPECT_EQ(p.FitLinear(StandInSolver, &rms, 1, nullptr, 0, 1), 0);
    EXPECT_EQ(rms, -3.0);
    EXPECT_EQ(g_solver.calls, 0);
}

TEST(CMagFitProblem, FitLinearRecoversAKnownSurvey)
{
    // Observed values generated by the model itself at known linear parameters: the SVD step
    // started from zero must find them again. The line backgrounds are fixed at 0, as the
    // programs keep them (their constants would share a direction with the plane's D).
    Survey s(2);
    for (CMagGradProfile* line : {s.line1, s.line2}) {
        line->SetLinearParam(0, 1, 0.0);
        line->SetLinearParam(1, 1, 0.0);
    }
    s.Refresh();
    const int nL = s.nL();
    ASSERT_EQ(nL, 6);
    std::vector<double> truth(nL);
    s.problem.GetLinearParameters(truth.data(), nL, 1, ParamValue);
    ASSERT_EQ(s.problem.StoreModel(0, 1), 1);  // observed := model
    std::vector<double> zeros(nL, 0.0);
    s.problem.SetLinearParameters(zeros.data(), nL, 1, ParamValue);

    double rms = -1.0;
    ASSERT_EQ(s.problem.FitLinear(SolveLinearSvd, &rms, 1, nullptr, 0, 1), 1);
    std::vector<double> fitted(nL);
    s.problem.GetLinearParameters(fitted.data(), nL, 1, ParamValue);
    for (int i = 0; i < nL; ++i)
        EXPECT_NEAR(fitted[i], truth[i], 1e-6 * (std::fabs(truth[i]) + 1.0)) << i;
    EXPECT_LT(rms, 1e-8);
    EXPECT_NEAR(s.line1->GetComputedValue(2), s.line1->GetValue(2), 1e-8);
}

TEST(CMagFitProblem, InducedDipoleTakesOnlyJtFromTheLinearStep)
{
    CMagDataCollection collection;
    CMagObjectList list;
    CMagGradProfile* line = new CMagGradProfile;
    line->Reset("L");
    for (int i = 0; i < 6; ++i) line->AddPoint(10.0 * i, 3.0 * i, 0.0, 50.0 + i, -0.5, 0, 0, 1);
    collection.Add(line);
    list.Add(line);  // background fixed at 0: not part of the linear step
    CMagDipole* dipole = new CMagDipole(1);
    dipole->SetNonlinearParam(2, 0, 5.0);
    list.Add(dipole);
    list.Add(new CMagLinearBackground);
    CMagFitProblem p;
    p.dataCollection = &collection;
    p.objectList = &list;

    g_solver = SolverRecord();
    g_solver.solution = {11.0, 1.0, 2.0, 3.0, 4.0};  // Jt, A, B, C, D
    double rms = 0.0;
    ASSERT_EQ(p.FitLinear(StandInSolver, &rms, 1, nullptr, 0, 1), 1);
    ASSERT_EQ(g_solver.nL, 5);
    std::vector<double> all(8, -1.0);
    EXPECT_EQ(p.GetLinearParameters(all.data(), 5, 1, ParamValue), 5);
    EXPECT_EQ(all[0], 11.0);
    EXPECT_EQ(all[4], 4.0);
    // The moment entries without a role keep 0.
    dipole->SetInducedOnly(0);
    double moment[3];
    dipole->GetLinearParams(moment, 3, ParamValue);
    EXPECT_EQ(moment[0], 11.0);
    EXPECT_EQ(moment[1], 0.0);
    EXPECT_EQ(moment[2], 0.0);
}

// ---- nonlinear step ----

namespace {

struct RunnerRecord {
    int calls = 0;
    int m = 0, n = 0;
    CDNLS1Settings* settings = nullptr;
    CFitProblem* problem = nullptr;
    std::vector<double> x, upper, lower;
    bool fail = false;
};
RunnerRecord g_runner;

// Moves every parameter by +0.5, reports errors 0.01*(i+1) and the model at the new parameters.
double* StandInRunner(CDNLS1Settings* settings, CFitProblem* problem, int m, int n, double* x,
                      const double* upper, const double* lower, double* rms, double* errors,
                      double* maxAbs, char* message)
{
    RunnerRecord& r = g_runner;
    ++r.calls;
    r.settings = settings;
    r.problem = problem;
    r.m = m;
    r.n = n;
    r.x.assign(x, x + n);
    r.upper.assign(upper, upper + n);
    r.lower.assign(lower, lower + n);
    if (message) std::strcpy(message, "stand-in");
    if (r.fail) return nullptr;
    for (int i = 0; i < n; ++i) {
        x[i] += 0.5;
        errors[i] = 0.01 * (i + 1);
    }
    problem->SetParameters(x, n, 0);
    double* model = static_cast<double*>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
    problem->ComputeModel(model, m, 0);
    *rms = 1.25;
    *maxAbs = 3.5;
    return model;
}

}  // namespace

TEST(CMagFitProblem, FitNonlinearRunsTheRunnerOverAllFreeParameters)
{
    Survey s(1);
    const int m = s.m(), n = s.n();
    s.dipole->SetNonlinearLimits(0, 600.0, 400.0);
    std::vector<double> start(n);
    s.problem.GetParameters(start.data(), n, 0);

    g_runner = RunnerRecord();
    char message[64] = "";
    ASSERT_EQ(s.problem.FitNonlinear(StandInRunner, nullptr, message, 1), 1);
    EXPECT_EQ(g_runner.calls, 1);
    EXPECT_EQ(g_runner.problem, &s.problem);
    EXPECT_EQ(g_runner.m, m);
    EXPECT_EQ(g_runner.n, n);
    EXPECT_EQ(g_runner.x, start);
    const int xColumn = s.dipole->GetNonlinearOffset();
    EXPECT_EQ(g_runner.upper[xColumn], 600.0);
    EXPECT_EQ(g_runner.lower[xColumn], 400.0);
    EXPECT_EQ(g_runner.upper[0], 1e38);
    EXPECT_EQ(g_runner.lower[0], -1e38);
    EXPECT_STREQ(message, "stand-in");

    std::vector<double> now(n), errors(n);
    s.problem.GetParameters(now.data(), n, 0);
    s.problem.GetParameters(errors.data(), n, 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(now[i], start[i] + 0.5);
        EXPECT_EQ(errors[i], 0.01 * (i + 1));
    }
    EXPECT_EQ(s.problem.nonlinearRms, 1.25);
    EXPECT_EQ(s.problem.nonlinearMaxAbs, 3.5);
    const std::vector<double> model = Model(s.problem, m);
    EXPECT_EQ(s.line2->GetComputedValue(1), model[kLine1Points + 1]);
}

TEST(CMagFitProblem, ObjectsChangedDirectlyAfterANonlinearStepAreSeen)
{
    Survey s(1);
    const int m = s.m();
    g_runner = RunnerRecord();
    char message[64] = "";
    ASSERT_EQ(s.problem.FitNonlinear(StandInRunner, nullptr, message, 0), 1);
    const std::vector<double> before = Model(s.problem, m);
    s.line2->SetLinearParam(0, 0, 5000.0);  // line 2's B, not through the problem
    const std::vector<double> after = Model(s.problem, m);
    const double shift = after[kLine1Points] - before[kLine1Points];
    EXPECT_GT(std::fabs(shift), 1000.0);
    for (int g = 0; g < m; ++g)
        EXPECT_NEAR(after[g] - before[g], g < kLine1Points ? 0.0 : shift, 1e-9) << g;
}

// What a runner sees inside the nonlinear step: the model and every Jacobian row by number.
struct InsideStep {
    std::vector<double> model, rows;
};
InsideStep g_inside;

double* RecordingRunner(CDNLS1Settings*, CFitProblem* problem, int m, int n, double*,
                        const double*, const double*, double*, double*, double*, char*)
{
    g_inside.model.assign(m, 0.0);
    problem->ComputeModel(g_inside.model.data(), m, 0);
    g_inside.rows.assign(static_cast<std::size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
        problem->GetJacobianRow(&g_inside.rows[static_cast<std::size_t>(i) * n], i, n);
    return nullptr;
}

// What the runner of a nonlinear step sees of two surveys (the model and the rows) is the same;
// the first survey's view.
InsideStep ExpectSameInsideStep(Survey& a, Survey& b, const std::string& label)
{
    char message[64] = "";
    EXPECT_EQ(a.problem.FitNonlinear(RecordingRunner, nullptr, message, 0), 0);
    const InsideStep fromA = g_inside;
    EXPECT_EQ(b.problem.FitNonlinear(RecordingRunner, nullptr, message, 0), 0);
    EXPECT_EQ(fromA.model, g_inside.model) << label;
    EXPECT_EQ(fromA.rows, g_inside.rows) << label;
    return fromA;
}

TEST(CMagFitProblem, LinesSharingOneContextGiveWhatPointByPointLinesGive)
{
    for (int mode : {1, 2, 3, 4}) {
        Survey columns(mode), points(mode, 0, true);
        const int m = columns.m(), n = columns.n();
        ASSERT_EQ(points.m(), m);
        ASSERT_EQ(points.n(), n);
        CMagData::Columns c;
        double context[kPointContextSize] = {};
        EXPECT_TRUE(columns.line1->GetColumns(&c, context, kPointContextSize));
        EXPECT_FALSE(points.line1->GetColumns(&c, context, kPointContextSize));

        EXPECT_EQ(Model(columns.problem, m), Model(points.problem, m)) << mode;
        std::vector<double> a(static_cast<std::size_t>(m) * n), b(a.size());
        ASSERT_EQ(columns.problem.GetJacobian(a.data(), 0), 1);
        ASSERT_EQ(points.problem.GetJacobian(b.data(), 0), 1);
        EXPECT_EQ(a, b) << mode;

        const InsideStep fromColumns = ExpectSameInsideStep(columns, points, std::to_string(mode));
        EXPECT_EQ(fromColumns.rows, a) << mode;  // row-major, as asked above
    }
}

// Lines with nothing of their own to fit, over which the sources and the background are walked
// in blocks of points; the same lines giving their points one by one are walked point by point.
// Both walks give the model, the Jacobian and the linear design in both layouts and the rows
// inside a nonlinear step to the bit, for every field mode (the blocks serve the total field), an
// induced dipole, a fixed moment component, a quadratic background, and lines longer than a
// block.
TEST(CMagFitProblem, BlocksOfPointsGiveWhatThePointWalkGives)
{
    struct Case {
        int mode, induced;
        bool fixJy, quadratic;
        int extraPoints;
    };
    const Case cases[] = {{1, 0, false, false, 0}, {1, 1, false, false, 0},
                          {1, 0, true, true, 0},   {1, 0, false, false, 600},
                          {2, 0, false, true, 0},  {3, 0, false, false, 0},
                          {4, 0, true, false, 0}};
    for (const Case& k : cases) {
        Survey blocks(k.mode, k.induced), points(k.mode, k.induced, true);
        for (Survey* s : {&blocks, &points}) {
            for (CMagGradProfile* line : {s->line1, s->line2}) {
                for (int i = 0; i < 2; ++i) {
                    line->SetNonlinearParam(i, 1, 0.0);
                    line->SetLinearParam(i, 1, 0.0);
                }
                double d[3];
                line->GetDirection(0, d);
                for (int i = 0; i < k.extraPoints; ++i)
                    line->AddPoint(470.0 + 0.1 * i, 290.0 + 0.05 * i, 0.2, 48005.0 + 0.01 * i,
                                   0.0, d[0], d[1], d[2]);
            }
            if (k.fixJy && !k.induced) s->dipole->SetLinearParam(0, 1, 150.0);
            if (k.quadratic) {
                auto* q = new CMagQuadraticBackground;
                for (int i = 0; i < 7; ++i) q->SetLinearParam(i, i == 2 ? 1 : 0, 0.01 * (i + 1));
                s->list.Add(q);
            }
            s->Refresh();
        }
        const int m = blocks.m(), n = blocks.n();
        ASSERT_EQ(points.m(), m);
        ASSERT_EQ(points.n(), n);
        const std::string label = "mode " + std::to_string(k.mode) + " induced " +
                                  std::to_string(k.induced) + " points " + std::to_string(m);

        const std::vector<double> model = Model(blocks.problem, m);
        EXPECT_EQ(model, Model(points.problem, m)) << label;
        for (int i = 0; i < m; i += 7)
            EXPECT_EQ(model[i], blocks.problem.ComputePointModel(i, 0)) << label << " " << i;
        for (int columnMajor : {0, 1}) {
            std::vector<double> a(static_cast<std::size_t>(m) * n, 7.0), b(a.size(), -7.0);
            ASSERT_EQ(blocks.problem.GetJacobian(a.data(), columnMajor), 1);
            ASSERT_EQ(points.problem.GetJacobian(b.data(), columnMajor), 1);
            EXPECT_EQ(a, b) << label << " column-major " << columnMajor;
            const int nL = blocks.nL();
            std::vector<double> la(static_cast<std::size_t>(m) * nL, 7.0), lb(la.size(), -7.0);
            std::vector<double> oa(m), ob(m);
            ASSERT_EQ(blocks.problem.GetLinearDesign(la.data(), oa.data(), columnMajor), 1);
            ASSERT_EQ(points.problem.GetLinearDesign(lb.data(), ob.data(), columnMajor), 1);
            EXPECT_EQ(la, lb) << label << " linear design, column-major " << columnMajor;
            EXPECT_EQ(oa, ob) << label;
        }

        ExpectSameInsideStep(blocks, points, label);
    }
}

TEST(CMagFitProblem, FitNonlinearWithoutStoreKeepsErrorsAndValues)
{
    Survey s(1);
    const int n = s.n();
    std::vector<double> start(n);
    s.problem.GetParameters(start.data(), n, 0);
    g_runner = RunnerRecord();
    ASSERT_EQ(s.problem.FitNonlinear(StandInRunner, nullptr, nullptr, 0), 1);
    std::vector<double> now(n), errors(n);
    s.problem.GetParameters(now.data(), n, 0);
    s.problem.GetParameters(errors.data(), n, 1);
    EXPECT_EQ(now[0], start[0] + 0.5);  // the solution is always taken
    for (double e : errors) EXPECT_EQ(e, 0.0);
    EXPECT_FALSE(HasComputedValues(*s.line1));
}

TEST(CMagFitProblem, FitNonlinearWithAFailingRunnerChangesNothing)
{
    Survey s(1);
    const int n = s.n();
    std::vector<double> start(n), now(n);
    s.problem.GetParameters(start.data(), n, 0);
    g_runner = RunnerRecord();
    g_runner.fail = true;
    EXPECT_EQ(s.problem.FitNonlinear(StandInRunner, nullptr, nullptr, 1), 0);
    s.problem.GetParameters(now.data(), n, 0);
    EXPECT_EQ(now, start);
    EXPECT_EQ(s.problem.nonlinearRms, -1.0);

    CMagFitProblem none;
    EXPECT_EQ(none.FitNonlinear(StandInRunner, nullptr, nullptr, 1), 0);
}
