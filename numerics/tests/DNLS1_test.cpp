// DNLS1 on the standard unconstrained test problems of More, Garbow and Hillstrom ("Testing
// unconstrained optimization software", ACM TOMS 7, 1981), from their standard starting points,
// in all three Jacobian options; and the driver's protocol: FCN call order, input checks, the
// evaluation limit read through its address, negative IFLAG, silence.
#include "DNLS1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ForwardDual.h"

namespace {

using Residuals = void (*)(int m, const Dual* x, Dual* f);

struct TestProblem {
    const char* name;
    int m, n;
    std::vector<double> start;
    std::vector<double> minima; // sums of squares of the minima a local method may reach
    std::vector<double> solution; // the point of the first minimum, when the test checks it
    Residuals residuals;
};

void Rosenbrock(int, const Dual* x, Dual* f)
{
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
}

void PowellSingular(int, const Dual* x, Dual* f)
{
    f[0] = x[0] + 10.0 * x[1];
    f[1] = std::sqrt(5.0) * (x[2] - x[3]);
    f[2] = (x[1] - 2.0 * x[2]) * (x[1] - 2.0 * x[2]);
    f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
}

void FreudensteinRoth(int, const Dual* x, Dual* f)
{
    f[0] = -13.0 + x[0] + ((5.0 - x[1]) * x[1] - 2.0) * x[1];
    f[1] = -29.0 + x[0] + ((x[1] + 1.0) * x[1] - 14.0) * x[1];
}

void Beale(int, const Dual* x, Dual* f)
{
    const double y[3] = {1.5, 2.25, 2.625};
    Dual power = x[1];
    for (int i = 0; i < 3; ++i) {
        f[i] = y[i] - x[0] * (1.0 - power);
        power = power * x[1];
    }
}

void JennrichSampson(int m, const Dual* x, Dual* f)
{
    for (int i = 1; i <= m; ++i)
        f[i - 1] = 2.0 + 2.0 * i - (exp(static_cast<double>(i) * x[0]) +
                                    exp(static_cast<double>(i) * x[1]));
}

void LinearFullRank(int m, const Dual* x, Dual* f)
{
    const int n = 5;
    Dual sum;
    for (int j = 0; j < n; ++j)
        sum = sum + x[j];
    for (int i = 0; i < m; ++i)
        f[i] = (i < n ? x[i] : Dual()) - (2.0 / m) * sum - 1.0;
}

void Box3D(int m, const Dual* x, Dual* f)
{
    for (int i = 1; i <= m; ++i) {
        const double t = 0.1 * i;
        f[i - 1] = exp(-t * x[0]) - exp(-t * x[1]) - x[2] * (std::exp(-t) - std::exp(-10.0 * t));
    }
}

void Bard(int m, const Dual* x, Dual* f)
{
    const double y[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39,
                          0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
    for (int i = 1; i <= m; ++i) {
        const double u = i, v = 16 - i, w = std::min(u, v);
        f[i - 1] = y[i - 1] - (x[0] + u / (v * x[1] + w * x[2]));
    }
}

void KowalikOsborne(int m, const Dual* x, Dual* f)
{
    const double y[11] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627,
                          0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
    const double u[11] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.167, 0.125, 0.1, 0.0833, 0.0714, 0.0625};
    for (int i = 0; i < m; ++i)
        f[i] = y[i] - x[0] * (u[i] * u[i] + u[i] * x[1]) / (u[i] * u[i] + u[i] * x[2] + x[3]);
}

void BrownBadlyScaled(int, const Dual* x, Dual* f)
{
    f[0] = x[0] - 1.0e6;
    f[1] = x[1] - 2.0e-6;
    f[2] = x[0] * x[1] - 2.0;
}

const std::vector<TestProblem>& Problems()
{
    static const std::vector<TestProblem> problems = {
        {"Rosenbrock", 2, 2, {-1.2, 1.0}, {0.0}, {1.0, 1.0}, Rosenbrock},
        {"PowellSingular", 4, 4, {3.0, -1.0, 0.0, 1.0}, {0.0}, {}, PowellSingular},
        {"FreudensteinRoth", 2, 2, {0.5, -2.0}, {0.0, 48.98425367924}, {}, FreudensteinRoth},
        {"Beale", 3, 2, {1.0, 1.0}, {0.0}, {3.0, 0.5}, Beale},
        {"JennrichSampson", 10, 2, {0.3, 0.4}, {124.3621823556}, {0.2578252, 0.2578252},
         JennrichSampson},
        {"LinearFullRank", 10, 5, {1, 1, 1, 1, 1}, {5.0}, {-1, -1, -1, -1, -1}, LinearFullRank},
        {"Box3D", 10, 3, {0.0, 10.0, 20.0}, {0.0}, {1.0, 10.0, 1.0}, Box3D},
        {"Bard", 15, 3, {1.0, 1.0, 1.0}, {8.214877306579e-3}, {0.08241056, 1.133036, 2.343695},
         Bard},
        {"KowalikOsborne", 11, 4, {0.25, 0.39, 0.415, 0.39}, {3.075056038492e-4},
         {0.1928069, 0.1912823, 0.1230565, 0.1360623}, KowalikOsborne},
        {"BrownBadlyScaled", 3, 2, {1.0, 1.0}, {0.0}, {1.0e6, 2.0e-6}, BrownBadlyScaled},
    };
    return problems;
}

// What an FCN call can be asked to do besides evaluating, for the protocol tests.
struct Context {
    const TestProblem* problem = nullptr;
    std::vector<int> calls;                  // IFLAG of every call, in order
    int* maxfev = nullptr;                   // the run's limit, for the stop protocol
    int lowerLimitAtReport = 0;              // lower *maxfev to 0 at this report (1-based)
    int stopAtCall = 0, stopValue = 0;       // set IFLAG to stopValue at this call (1-based)
    bool nanResiduals = false;
    double nanBeyond = 0.0;                  // residuals are NaN where some |x_j| > this (> 0)
    std::vector<int> rows;                   // the row number of every IFLAG 3 call
};

int TestFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
            void* user)
{
    Context& ctx = *static_cast<Context*>(user);
    ctx.calls.push_back(*IFLAG);
    if (*IFLAG == 3)
        ctx.rows.push_back(*LDFJAC);
    const int reports = static_cast<int>(std::count(ctx.calls.begin(), ctx.calls.end(), 0));
    if (*IFLAG == 0 && ctx.lowerLimitAtReport == reports && ctx.maxfev != nullptr)
        *ctx.maxfev = 0;
    if (ctx.stopAtCall == static_cast<int>(ctx.calls.size())) {
        *IFLAG = ctx.stopValue;
        return 0;
    }
    if (*IFLAG == 0)
        return 0;

    const int m = *M, n = *N;
    std::vector<Dual> x(n), f(m);
    for (int j = 0; j < n; ++j)
        x[j] = Dual::Variable(X[j], j);
    ctx.problem->residuals(m, x.data(), f.data());
    bool outside = false;
    for (int j = 0; j < n; ++j)
        outside = outside || (ctx.nanBeyond > 0.0 && std::fabs(X[j]) > ctx.nanBeyond);
    if (*IFLAG == 1) {
        for (int i = 0; i < m; ++i)
            FVEC[i] = (ctx.nanResiduals || outside) ? std::nan("") : f[i].v;
    } else if (*IFLAG == 2) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i)
                FJAC[i + j * *LDFJAC] = f[i].d[j];
    } else if (*IFLAG == 3) {
        for (int j = 0; j < n; ++j)
            FJAC[j] = f[*LDFJAC - 1].d[j];
    }
    return 0;
}

// One DNLS1 run with the settings of the fit programs, its arrays owned here.
struct Solver {
    int iopt = 1, m = 0, n = 0, ldfjac = 0;
    double ftol = 1.4901161193847656e-08, xtol = 1.4901161193847656e-08, gtol = 0.0;
    int maxfev = 10000;
    double epsfcn = 0.0;
    int mode = 1;
    double factor = 100.0;
    int nprint = 1;
    int info = -99, nfev = -1, njev = -1;
    std::vector<double> x, fvec, fjac, diag, qtf, wa1, wa2, wa3, wa4;
    std::vector<int> ipvt;
    Context ctx;

    Solver(const TestProblem& p, int option)
        : iopt(option), m(p.m), n(p.n), ldfjac(option == 3 ? p.n : p.m), x(p.start)
    {
        ctx.problem = &p;
        ctx.maxfev = &maxfev;
        fvec.assign(m, 0.0);
        fjac.assign(static_cast<std::size_t>(std::max(ldfjac, 1)) * n, 0.0);
        diag.assign(n, 1.0);
        qtf.assign(n, 0.0);
        wa1 = wa2 = wa3 = qtf;
        wa4.assign(m, 0.0);
        ipvt.assign(n, 0);
    }

    void Run()
    {
        ctx.calls.clear();
        ctx.rows.clear();
        DNLS1(TestFcn, &iopt, &m, &n, x.data(), fvec.data(), fjac.data(), &ldfjac, &ftol, &xtol,
              &gtol, &maxfev, &epsfcn, diag.data(), &mode, &factor, &nprint, &info, &nfev, &njev,
              ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data(), &ctx);
    }

    double SumOfSquares() const
    {
        double s = 0.0;
        for (double r : fvec)
            s += r * r;
        return s;
    }
};

std::string Label(const TestProblem& p, int option)
{
    return std::string(p.name) + " IOPT " + std::to_string(option);
}

// --- the test problems -------------------------------------------------------------------------

class StandardProblem : public ::testing::TestWithParam<int> {};

TEST_P(StandardProblem, ReachesAKnownMinimumInEveryJacobianOption)
{
    const TestProblem& p = Problems()[GetParam()];
    for (int option = 1; option <= 3; ++option) {
        for (int mode = 1; mode <= 2; ++mode) {
            SCOPED_TRACE(Label(p, option) + " MODE " + std::to_string(mode));
            Solver s(p, option);
            s.mode = mode;
            s.Run();
            const double f = s.SumOfSquares();
            if (p.minima[0] == 0.0 && p.n == 4 && p.m == 4) {
                // Powell's singular minimum: convergence is linear, x -> 0 and with it the
                // relative step test; the run ends on a too-small tolerance (exact Jacobian), or
                // on the limit once difference quotients stall at |x| ~ 1e-12.
                EXPECT_TRUE(s.info == 2 || s.info == 5 || s.info == 7 || s.info == 8) << s.info;
                EXPECT_LT(f, 1e-40);
                continue;
            }
            EXPECT_GE(s.info, 1);
            EXPECT_LE(s.info, 4);
            bool atMinimum = false;
            for (double fmin : p.minima)
                atMinimum = atMinimum || std::fabs(f - fmin) <= 1e-7 * fmin + 1e-20;
            EXPECT_TRUE(atMinimum) << "sum of squares " << f;
            if (!p.solution.empty() && std::fabs(f - p.minima[0]) <= 1e-7 * p.minima[0] + 1e-20) {
                for (int j = 0; j < p.n; ++j)
                    EXPECT_NEAR(s.x[j], p.solution[j], 1e-3 * std::fabs(p.solution[j]) + 1e-12)
                        << "x" << j + 1;
            }

            // FVEC holds the residuals at the returned X, and NFEV counts the IFLAG 1 calls.
            Context fresh;
            fresh.problem = &p;
            std::vector<double> check(p.m);
            int flag = 1, m = p.m, n = p.n, ld = p.m;
            TestFcn(&flag, &m, &n, s.x.data(), check.data(), nullptr, &ld, &fresh);
            for (int i = 0; i < p.m; ++i)
                EXPECT_EQ(check[i], s.fvec[i]);
            EXPECT_EQ(s.nfev,
                      static_cast<int>(std::count(s.ctx.calls.begin(), s.ctx.calls.end(), 1)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MoreGarbowHillstrom, StandardProblem,
                         ::testing::Range(0, static_cast<int>(Problems().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Problems()[info.param].name);
                         });

TEST(DNLS1, PowellSingularApproachesTheOrigin)
{
    const TestProblem& p = Problems()[1];
    for (int option = 1; option <= 3; ++option) {
        SCOPED_TRACE(Label(p, option));
        Solver s(p, option);
        s.Run();
        for (int j = 0; j < 4; ++j)
            EXPECT_LT(std::fabs(s.x[j]), 1e-3);
        EXPECT_LT(s.SumOfSquares(), 1e-20);
    }
}

TEST(DNLS1, SuppliedScalingIsKept)
{
    const TestProblem& p = Problems()[9]; // Brown badly scaled: the scales differ by 1e12
    Solver s(p, 2);
    s.mode = 2;
    s.diag = {1.0e-6, 1.0e6};
    s.Run();
    EXPECT_GE(s.info, 1);
    EXPECT_LE(s.info, 4);
    EXPECT_EQ(s.diag[0], 1.0e-6);
    EXPECT_EQ(s.diag[1], 1.0e6);
    EXPECT_NEAR(s.x[0], 1.0e6, 1e-3);
    EXPECT_NEAR(s.x[1], 2.0e-6, 1e-15);
}

// --- the protocol ------------------------------------------------------------------------------

const TestProblem& Rosenbrock2() { return Problems()[0]; }
const TestProblem& BealeProblem() { return Problems()[3]; }

// Checks a recorded sequence against the driver's order: one evaluation; then per outer iteration
// a report, the Jacobian (N difference evaluations, one IFLAG 2 call, or M IFLAG 3 calls; with the
// derivative check's evaluation on the first iteration), and the trial evaluations; a final report.
void ExpectCallOrder(const Context& ctx, int iopt, int m, int n)
{
    const std::vector<int>& c = ctx.calls;
    std::size_t k = 0;
    ASSERT_FALSE(c.empty());
    ASSERT_EQ(c[k++], 1);
    bool first = true;
    std::size_t rowCall = 0;
    for (;;) {
        ASSERT_LT(k, c.size());
        ASSERT_EQ(c[k++], 0) << "at call " << k;
        if (k == c.size())
            return;
        if (iopt == 1) {
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(c[k++], 1) << "at call " << k;
        } else if (iopt == 2) {
            ASSERT_EQ(c[k++], 2) << "at call " << k;
            if (first) {
                ASSERT_EQ(c[k++], 1) << "at call " << k;
            }
        } else {
            for (int row = 1; row <= m; ++row) {
                ASSERT_EQ(c[k++], 3) << "at call " << k;
                ASSERT_EQ(ctx.rows[rowCall++], row);
                if (first && row == 1) {
                    ASSERT_EQ(c[k++], 1) << "at call " << k;
                }
            }
        }
        first = false;
        while (k < c.size() && c[k] == 1)
            ++k;
    }
}

TEST(DNLS1, CallsFcnInTheDriversOrderInEveryOption)
{
    for (const TestProblem* p : {&Rosenbrock2(), &Problems()[7] /* Bard */}) {
        for (int option = 1; option <= 3; ++option) {
            SCOPED_TRACE(Label(*p, option));
            Solver s(*p, option);
            s.Run();
            ExpectCallOrder(s.ctx, option, p->m, p->n);
            if (option != 1) {
                EXPECT_EQ(s.njev, static_cast<int>(std::count(s.ctx.calls.begin(),
                                                              s.ctx.calls.end(), 0)) - 1);
            }
        }
    }
}

TEST(DNLS1, LimitOfOneEvaluationEndsAfterTheFirstTrial)
{
    const std::vector<std::vector<int>> expected = {
        {1, 0, 1, 1, 1, 0},    // differences: N evaluations
        {1, 0, 2, 1, 1, 0},    // IFLAG 2, the check's evaluation, the trial
        {1, 0, 3, 1, 3, 1, 0}, // row 1, the check's evaluation, row 2, the trial
    };
    for (int option = 1; option <= 3; ++option) {
        SCOPED_TRACE(Label(Rosenbrock2(), option));
        Solver s(Rosenbrock2(), option);
        s.maxfev = 1;
        s.Run();
        EXPECT_EQ(s.info, 5);
        EXPECT_EQ(s.ctx.calls, expected[option - 1]);
        EXPECT_EQ(s.nfev, option == 1 ? 4 : 3);
    }
}

TEST(DNLS1, NoReportsWithoutNprint)
{
    Solver s(Rosenbrock2(), 2);
    s.nprint = 0;
    s.Run();
    EXPECT_EQ(std::count(s.ctx.calls.begin(), s.ctx.calls.end(), 0), 0);
    EXPECT_NEAR(s.x[0], 1.0, 1e-8);
}

TEST(DNLS1, ReportEveryNprintIterations)
{
    Solver every(Rosenbrock2(), 2);
    every.Run();
    Solver second(Rosenbrock2(), 2);
    second.nprint = 2;
    second.Run();
    ASSERT_EQ(every.ctx.calls.size() > 0, true);
    const long iterations = std::count(every.ctx.calls.begin(), every.ctx.calls.end(), 0) - 1;
    // Reports before iterations 1, 3, 5, ... and one at the end.
    EXPECT_EQ(std::count(second.ctx.calls.begin(), second.ctx.calls.end(), 0),
              (iterations + 1) / 2 + 1);
    EXPECT_EQ(second.x, every.x);
}

TEST(DNLS1, LimitLoweredInsideAReportEndsAfterOneTrial)
{
    for (int option = 1; option <= 3; ++option) {
        for (int report : {1, 3}) {
            SCOPED_TRACE(Label(Rosenbrock2(), option) + " report " + std::to_string(report));
            Solver s(Rosenbrock2(), option);
            s.ctx.lowerLimitAtReport = report;
            s.Run();
            EXPECT_EQ(s.info, 5);
            EXPECT_EQ(s.maxfev, 0);
            // After the report that lowered the limit: that iteration's Jacobian, one trial,
            // the final report.
            const std::vector<int>& c = s.ctx.calls;
            std::size_t k = 0;
            for (int seen = 0; k < c.size() && seen < report; ++k)
                seen += (c[k] == 0);
            const std::size_t jacobianCalls = option == 1 ? 2 : option == 2 ? 1 : 2;
            const std::size_t checkCall = (report == 1 && option != 1) ? 1 : 0;
            EXPECT_EQ(c.size() - k, jacobianCalls + checkCall + 1 + 1);
            EXPECT_EQ(c.back(), 0);
            EXPECT_EQ(c[c.size() - 2], 1);
        }
    }
}

TEST(DNLS1, ZeroResidualsAtTheStartEndWithTheGradientTest)
{
    for (int option = 1; option <= 3; ++option) {
        for (double gtol : {0.0, 0.5}) {
            SCOPED_TRACE(Label(Rosenbrock2(), option));
            Solver s(Rosenbrock2(), option);
            s.x = {1.0, 1.0};
            s.gtol = gtol;
            s.Run();
            EXPECT_EQ(s.info, 4);
            EXPECT_EQ(s.x, (std::vector<double>{1.0, 1.0}));
            // No trial: the initial evaluation, a report, one Jacobian, the final report.
            const std::size_t jacobianCalls = option == 1 ? 2 : option == 2 ? 2 : 3;
            EXPECT_EQ(s.ctx.calls.size(), 1 + 1 + jacobianCalls + 1);
        }
    }
}

TEST(DNLS1, NegativeIflagIsPassedThrough)
{
    // Call positions in Rosenbrock's sequence (with reports): 1 the initial evaluation, 2 the first
    // report, 3 and 4 the Jacobian (and check), 5 the first trial or row 2, 8 and 9 later ones.
    for (int option = 1; option <= 3; ++option) {
        for (int at : {1, 2, 3, 4, 5, 8, 9}) {
            for (int nprint : {1, 0}) {
                SCOPED_TRACE(Label(Rosenbrock2(), option) + " stop at call " +
                             std::to_string(at) + " nprint " + std::to_string(nprint));
                Solver s(Rosenbrock2(), option);
                s.nprint = nprint;
                s.ctx.stopAtCall = at;
                s.ctx.stopValue = -7;
                s.Run();
                EXPECT_EQ(s.info, -7);
                // The stopping call is the last but the final report, made only with NPRINT > 0.
                ASSERT_EQ(s.ctx.calls.size(), static_cast<std::size_t>(at) + (nprint > 0 ? 1 : 0));
                if (nprint > 0) {
                    EXPECT_EQ(s.ctx.calls.back(), 0);
                }
            }
        }
    }
}

TEST(DNLS1, ImproperInputGivesInfoZeroWithoutAnyCall)
{
    struct Case {
        const char* what;
        const TestProblem* problem;
        int option;
        std::function<void(Solver&)> spoil;
    };
    const TestProblem* r = &Rosenbrock2();
    const TestProblem* b = &BealeProblem(); // M = 3 > N = 2
    const std::vector<Case> cases = {
        {"IOPT 0", r, 2, [](Solver& s) { s.iopt = 0; }},
        {"IOPT 4", r, 2, [](Solver& s) { s.iopt = 4; }},
        {"N 0", r, 2, [](Solver& s) { s.n = 0; }},
        {"N negative", r, 2, [](Solver& s) { s.n = -1; }},
        {"M < N", b, 2, [](Solver& s) { s.m = 1; }},
        {"LDFJAC < N", r, 3, [](Solver& s) { s.ldfjac = 1; }},
        {"FTOL < 0", r, 2, [](Solver& s) { s.ftol = -1e-300; }},
        {"XTOL < 0", r, 2, [](Solver& s) { s.xtol = -1.0; }},
        {"GTOL < 0", r, 2, [](Solver& s) { s.gtol = -1.0; }},
        {"MAXFEV 0", r, 2, [](Solver& s) { s.maxfev = 0; }},
        {"MAXFEV negative", r, 2, [](Solver& s) { s.maxfev = -1; }},
        {"FACTOR 0", r, 2, [](Solver& s) { s.factor = 0.0; }},
        {"FACTOR negative", r, 2, [](Solver& s) { s.factor = -100.0; }},
        {"IOPT 1, LDFJAC < M", b, 1, [](Solver& s) { s.ldfjac = 2; }},
        {"IOPT 2, LDFJAC < M", b, 2, [](Solver& s) { s.ldfjac = 2; }},
        {"MODE 2, DIAG 0", r, 2, [](Solver& s) { s.mode = 2; s.diag = {1.0, 0.0}; }},
        {"MODE 2, DIAG negative", r, 2, [](Solver& s) { s.mode = 2; s.diag = {-1.0, 1.0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Solver s(*c.problem, c.option);
        c.spoil(s);
        const std::vector<double> start = s.x;
        s.Run();
        EXPECT_EQ(s.info, 0);
        EXPECT_TRUE(s.ctx.calls.empty());
        EXPECT_EQ(s.x, start);
        EXPECT_EQ(s.nfev, 0);
        EXPECT_EQ(s.njev, 0);
    }
}

TEST(DNLS1, AcceptsSquareSystemsAndRowStorageOfNRows)
{
    Solver square(Rosenbrock2(), 2); // M = N
    square.Run();
    EXPECT_GE(square.info, 1);
    EXPECT_LE(square.info, 4);

    Solver rows(BealeProblem(), 3); // LDFJAC = N < M
    ASSERT_EQ(rows.ldfjac, 2);
    rows.Run();
    EXPECT_GE(rows.info, 1);
    EXPECT_LE(rows.info, 4);
    EXPECT_NEAR(rows.x[0], 3.0, 1e-6);
}

TEST(DNLS1, WritesNothingWhateverTheOutcome)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Solver improper(Rosenbrock2(), 2);
    improper.maxfev = 0;
    improper.Run(); // INFO 0
    Solver limited(Rosenbrock2(), 2);
    limited.maxfev = 1;
    limited.Run(); // INFO 5
    Solver stopped(Rosenbrock2(), 2);
    stopped.ctx.stopAtCall = 3;
    stopped.ctx.stopValue = -1;
    stopped.Run(); // negative
    Solver zero(Rosenbrock2(), 2);
    zero.x = {1.0, 1.0};
    zero.Run(); // INFO 4
    Solver tight(Rosenbrock2(), 2);
    tight.ftol = tight.xtol = 0.0;
    tight.Run(); // 6 to 8
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(improper.info, 0);
    EXPECT_EQ(limited.info, 5);
    EXPECT_EQ(stopped.info, -1);
    EXPECT_EQ(zero.info, 4);
    EXPECT_GE(tight.info, 4);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(DNLS1, ZeroTolerancesEndOnATooSmallTolerance)
{
    for (int index : {3, 7}) { // Beale (zero residual), Bard (non-zero)
        const TestProblem& p = Problems()[index];
        for (int option = 1; option <= 3; ++option) {
            SCOPED_TRACE(Label(p, option));
            Solver s(p, option);
            s.ftol = s.xtol = 0.0;
            s.Run();
            EXPECT_TRUE(s.info == 4 || (s.info >= 6 && s.info <= 8)) << s.info;
            EXPECT_NEAR(s.SumOfSquares(), p.minima[0], 1e-9 * p.minima[0] + 1e-20);
        }
    }
}

TEST(DNLS1, NonFiniteResidualsStayBounded)
{
    // NaN everywhere: the run still returns within the evaluation limit.
    for (int option = 1; option <= 3; ++option) {
        Solver s(Rosenbrock2(), option);
        s.maxfev = 200;
        s.ctx.nanResiduals = true;
        s.Run();
        EXPECT_LE(s.nfev, 200 + 2);
    }
    // NaN beyond a wall the first steps cross: those trials are refused and the step shrinks.
    for (int option = 1; option <= 3; ++option) {
        SCOPED_TRACE(Label(Problems()[7], option));
        Solver s(Problems()[7], option); // Bard
        s.ctx.nanBeyond = 3.0;
        s.Run();
        EXPECT_GE(s.info, 1);
        EXPECT_LE(s.info, 4);
        EXPECT_NEAR(s.SumOfSquares(), Problems()[7].minima[0], 1e-9);
    }
}

void WithoutX2(int, const Dual* x, Dual* f)
{
    f[0] = x[0] - 1.0;
    f[1] = 10.0 * (x[2] - x[0] * x[0]);
    f[2] = x[0] * x[2] - 1.0;
}

TEST(DNLS1, ParameterWithoutInfluenceStaysWhereItIs)
{
    // A zero Jacobian column: the triangle from the row updates has a zero on its diagonal and is
    // refactored with pivoting; the other options pivot the column last.
    const TestProblem p = {"WithoutX2", 3, 3, {-1.2, 0.75, 2.0}, {0.0}, {1.0, 0.75, 1.0}, WithoutX2};
    for (int option = 1; option <= 3; ++option) {
        SCOPED_TRACE(Label(p, option));
        Solver s(p, option);
        s.Run();
        EXPECT_GE(s.info, 1);
        EXPECT_LE(s.info, 4);
        EXPECT_LT(s.SumOfSquares(), 1e-20);
        EXPECT_NEAR(s.x[0], 1.0, 1e-9);
        EXPECT_EQ(s.x[1], 0.75);
        EXPECT_NEAR(s.x[2], 1.0, 1e-9);
    }
}

} // namespace
