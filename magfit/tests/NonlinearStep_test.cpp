#include "NonlinearStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CDNLS1Settings.h"
#include "CLinearFitSettings.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagLinearBackground.h"
#include "CMagObjectList.h"
#include "CMagProfile.h"
#include "DenseMatrix_helpers.h"
#include "SolveLinearSvd.h"

namespace {

// A fit problem given by a model function and its parameter gradient, counting how it is asked.
class StandInProblem : public CFitProblem {
public:
    using Model = std::function<double(int point, const std::vector<double>& p)>;
    using Gradient = std::function<void(int point, const std::vector<double>& p, double* g)>;

    StandInProblem(std::vector<double> observedValues, std::vector<double> start, Model f,
                   Gradient g)
        : observed(std::move(observedValues)), params(std::move(start)), model(std::move(f)),
          gradient(std::move(g))
    {
    }

    std::vector<double> observed;
    std::vector<double> params;
    Model model;
    Gradient gradient;
    int kind = 2;
    int jacobianCalls = 0;
    int rowCalls = 0;
    int setCalls = 0;
    IterationCallback callback = nullptr;

    int m() const { return static_cast<int>(observed.size()); }
    int n() const { return static_cast<int>(params.size()); }

    int GetObservedValues(double* buf) override
    {
        for (int i = 0; i < m(); ++i)
            buf[i] = observed[i];
        return 1;
    }
    int GetJacobian(double* buf, int columnMajor) override
    {
        ++jacobianCalls;
        std::vector<double> g(n());
        for (int i = 0; i < m(); ++i) {
            gradient(i, params, g.data());
            for (int j = 0; j < n(); ++j)
                buf[columnMajor ? i + j * m() : i * n() + j] = g[j];
        }
        return 1;
    }
    int GetJacobianRow(double* row, int point, int size) override
    {
        ++rowCalls;
        if (size < n() || point < 0 || point >= m()) return 0;
        gradient(point, params, row);
        return 1;
    }
    int GetParameters(double* buf, int size, int kind0) override
    {
        if (size < n() || kind0 != 0) return 0;
        for (int j = 0; j < n(); ++j)
            buf[j] = params[j];
        return 1;
    }
    int SetParameters(const double* buf, int size, int kind0) override
    {
        if (size < n() || kind0 != 0) return 0;
        ++setCalls;
        for (int j = 0; j < n(); ++j)
            params[j] = buf[j];
        return 1;
    }
    int ComputeModel(double* buf, int size, int residual) override
    {
        if (size < m()) return 0;
        for (int i = 0; i < m(); ++i)
            buf[i] = residual ? observed[i] - model(i, params) : model(i, params);
        return 1;
    }
    double ComputePointModel(int point, int residual) override
    {
        if (point < 0 || point >= m()) return 0.0;
        return residual ? observed[point] - model(point, params) : model(point, params);
    }
    IterationCallback GetIterationCallback() override { return callback; }
    void SetIterationCallback(IterationCallback c) override { callback = c; }
    int GetDerivativeKind() override { return kind; }
};

// y = a exp(b t) + c at t = 0, 0.25, ..., with a small deterministic disturbance.
StandInProblem ExponentialProblem(int points = 12)
{
    std::vector<double> t(points), y(points);
    for (int i = 0; i < points; ++i) {
        t[i] = 0.25 * i;
        y[i] = 2.0 * std::exp(-0.7 * t[i]) + 0.5 + 0.01 * std::sin(3.0 * i);
    }
    auto f = [t](int i, const std::vector<double>& p) { return p[0] * std::exp(p[1] * t[i]) + p[2]; };
    auto g = [t](int i, const std::vector<double>& p, double* d) {
        d[0] = std::exp(p[1] * t[i]);
        d[1] = p[0] * t[i] * std::exp(p[1] * t[i]);
        d[2] = 1.0;
    };
    return StandInProblem(y, {1.0, -0.3, 0.0}, f, g);
}

// Model A p with A column-major (m x n).
StandInProblem LinearProblem(const densetest::Matrix& A, const std::vector<double>& b)
{
    auto f = [A](int i, const std::vector<double>& p) {
        double s = 0.0;
        for (int j = 0; j < A.cols; ++j)
            s += A(i, j) * p[j];
        return s;
    };
    auto g = [A](int i, const std::vector<double>&, double* d) {
        for (int j = 0; j < A.cols; ++j)
            d[j] = A(i, j);
    };
    return StandInProblem(b, std::vector<double>(A.cols, 0.0), f, g);
}

// What the iteration callback saw; stopAt: the report number from which it answers 1 (0: never).
struct Reports {
    std::vector<int> iterations;
    std::vector<double> rms;
    int stopAt = 0;
};
Reports g_reports;

int RecordingCallback(CFitProblem*, int iteration, double rms)
{
    g_reports.iterations.push_back(iteration);
    g_reports.rms.push_back(rms);
    return (g_reports.stopAt > 0 && iteration >= g_reports.stopAt) ? 1 : 0;
}

double SumOfSquares(StandInProblem& p)
{
    std::vector<double> r(p.m());
    p.ComputeModel(r.data(), p.m(), 1);
    double s = 0.0;
    for (double v : r)
        s += v * v;
    return s;
}

// A whole run of the runner on p from its current parameters; x gets the solution. Answers whether
// a model block came back (it is freed here).
struct RunResult {
    bool model = false;
    std::vector<double> x;
    std::vector<double> errors;
    double rms = -1.0;
    double maxAbs = -1.0;
    char message[256] = "";
};
RunResult Fit(StandInProblem& p, CDNLS1Settings* s)
{
    RunResult r;
    r.x = p.params;
    r.errors.assign(p.n(), -1.0);
    double* model = RunNonlinearFit(s, &p, p.m(), p.n(), r.x.data(), nullptr, nullptr, &r.rms,
                                    r.errors.data(), &r.maxAbs, r.message);
    r.model = model != nullptr;
    std::free(model);
    return r;
}

const std::string kInfo5 = "DNLS1: number of calls to FCN for function evaluation has reached its "
                           "limit or executaion has been cancelled";

TEST(NonlinearStep, InfoTextsAreWordForWordWithThreeExponentDigits)
{
    const double tol = 1.4901161193847656e-08;
    struct Case {
        int info;
        const char* text;
    };
    const Case cases[] = {
        {0, "DNLS1: improper input parameters."},
        {1, "DNLS1: both actual and predicted relative reductions in the sum of squares are at most "
            "FTOL=1.49012e-008"},
        {2, "DNLS1: relative error between two consecutive iterates is at most XTOL=1.49012e-008"},
        {3, "DNLS1:  both actual and predicted relative reductions in the sum of squares are at most "
            "FTOL=1.49012e-008 and relative error between two consecutive iterates is at most "
            "XTOL=1.49012e-008"},
        {4, "DNLS1: the cosine of the angle between FVEC and any column of the Jacobian is at most "
            "GTOL=0 in absolute value."},
        {5, "DNLS1: number of calls to FCN for function evaluation has reached its limit or "
            "executaion has been cancelled"},
        {6, "DNLS1: FTOL=1.49012e-008 is too small.  No further reduction in the sum of squares is "
            "possible."},
        {7, "DNLS1: XTOL=1.49012e-008 is too small.  No further improvement in the approximate "
            "solution X is possible"},
        {8, "DNLS1: GTOL=0 is too small.  FVEC is orthogonal to the columns of the Jacobian to "
            "machine precision."},
        {9, "DNLS1: No information is available."},
        {-1, "DNLS1: No information is available."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DNLS1InfoText(c.info, tol, tol, 0.0), c.text) << "INFO " << c.info;
}

TEST(NonlinearStep, DefaultsAreWrittenIntoTheRecordAndTheMessageNamesTheDefaultTolerance)
{
    StandInProblem p = ExponentialProblem();
    CDNLS1Settings s;
    const RunResult r = Fit(p, &s);
    ASSERT_TRUE(r.model);
    const char* message = r.message;
    const std::vector<double>& x = r.x;

    EXPECT_EQ(s.MAXFEV, 40000);
    EXPECT_EQ(s.IOPT, 1);
    EXPECT_EQ(s.FTOL, 1.4901161193847656e-08);
    EXPECT_EQ(s.XTOL, 1.4901161193847656e-08);
    EXPECT_EQ(s.GTOL, 0.0);
    EXPECT_EQ(s.EPSFCN, 0.0);
    EXPECT_EQ(s.MODE, 1);
    EXPECT_EQ(s.FACTOR, 100.0);
    EXPECT_EQ(s.NPRINT, 1);
    EXPECT_EQ(s.FCN, &FitFcn);
    EXPECT_GE(s.INFO, 1);
    EXPECT_LE(s.INFO, 4);
    EXPECT_EQ(message, DNLS1InfoText(s.INFO, s.FTOL, s.XTOL, s.GTOL));
    if (s.INFO == 1 || s.INFO == 3) {
        EXPECT_NE(std::string(message).find("FTOL=1.49012e-008"), std::string::npos) << message;
    }
    EXPECT_NEAR(x[0], 2.0, 0.05);
    EXPECT_NEAR(x[1], -0.7, 0.05);
    EXPECT_NEAR(x[2], 0.5, 0.05);
}

TEST(NonlinearStep, TheModelBlockIsObservedMinusTheFinalResidualsAndRmsUsesDegreesOfFreedom)
{
    StandInProblem p = ExponentialProblem();
    std::vector<double> x = p.params, errors(3);
    double rms = -1, maxAbs = -1;
    double* model = RunNonlinearFit(nullptr, &p, p.m(), p.n(), x.data(), nullptr, nullptr, &rms,
                                    errors.data(), &maxAbs, nullptr);
    ASSERT_NE(model, nullptr);
    p.params = x;  // the solution, evaluated here independently of the run
    double largest = 0.0, sum = 0.0;
    for (int i = 0; i < p.m(); ++i) {
        const double fitted = p.ComputePointModel(i, 0);
        EXPECT_NEAR(model[i], fitted, 1e-12);
        const double r = p.observed[i] - fitted;
        largest = std::fmax(largest, std::fabs(r));
        sum += r * r;
    }
    std::free(model);
    EXPECT_NEAR(rms, std::sqrt(sum / (p.m() - p.n())), 1e-12);
    EXPECT_NEAR(maxAbs, largest, 1e-12);
}

TEST(NonlinearStep, ACallbackThatStopsAtTheFirstReportEndsWithInfo5AndTheResultsStand)
{
    StandInProblem p = ExponentialProblem();
    const double startSum = SumOfSquares(p);
    p.callback = RecordingCallback;
    g_reports = Reports();
    g_reports.stopAt = 1;

    CDNLS1Settings s;
    s.MAXFEV = 10000;
    const RunResult r = Fit(p, &s);
    ASSERT_TRUE(r.model);
    EXPECT_EQ(s.INFO, 5);
    EXPECT_EQ(r.message, kInfo5);
    ASSERT_FALSE(g_reports.iterations.empty());
    EXPECT_EQ(g_reports.iterations[0], 1);
    EXPECT_NEAR(g_reports.rms[0], std::sqrt(startSum / p.m()), 1e-12);
    // One trial step at most was taken; it is kept only when it lowered the sum of squares.
    EXPECT_EQ(p.params, r.x);
    EXPECT_LE(SumOfSquares(p), startSum);
    for (double e : r.errors)
        EXPECT_TRUE(std::isfinite(e) && e >= 0.0);
    EXPECT_GT(r.rms, 0.0);

    // The stop ended that run only: the record keeps its limit, and a run that is not stopped
    // converges with it.
    EXPECT_EQ(s.MAXFEV, 10000);
    g_reports.stopAt = 0;
    EXPECT_TRUE(Fit(p, &s).model);
    EXPECT_GE(s.INFO, 1);
    EXPECT_LE(s.INFO, 4);
}

TEST(NonlinearStep, MaxfevZeroIsImproperInputAndNothingIsMeantToBeStored)
{
    StandInProblem p = ExponentialProblem();
    const std::vector<double> start = p.params;
    CDNLS1Settings s;
    s.MAXFEV = 0;
    char message[256] = "";
    std::vector<double> x = start, errors(3, -1.0);
    double rms = -1, maxAbs = -1;
    EXPECT_EQ(RunNonlinearFit(&s, &p, p.m(), p.n(), x.data(), nullptr, nullptr, &rms,
                              errors.data(), &maxAbs, message),
              nullptr);
    EXPECT_EQ(s.INFO, 0);
    EXPECT_STREQ(message, "DNLS1: improper input parameters.");
    EXPECT_EQ(x, start);
    // The figures describe the parameters as they stand, never unevaluated residuals.
    std::vector<double> r(p.m());
    p.ComputeModel(r.data(), p.m(), 1);
    double largest = 0.0;
    for (double v : r)
        largest = std::fmax(largest, std::fabs(v));
    EXPECT_NEAR(rms, ComputeResidualRms(r.data(), p.m(), p.n()), 1e-14);
    EXPECT_NEAR(maxAbs, largest, 1e-14);
    for (double e : errors)
        EXPECT_EQ(e, 0.0);
}

TEST(NonlinearStep, FewerPointsThanParametersIsImproperInputWithoutOverrun)
{
    // Two points, five parameters: X holds the five parameters, nothing reads past FVEC or FJAC.
    densetest::Matrix A = densetest::Random(2, 5, 7);
    StandInProblem p = LinearProblem(A, {1.0, 2.0});
    char message[256] = "";
    std::vector<double> x(5, 0.5), errors(5, -1.0);
    double rms = -1, maxAbs = -1;
    EXPECT_EQ(RunNonlinearFit(nullptr, &p, 2, 5, x.data(), nullptr, nullptr, &rms, errors.data(),
                              &maxAbs, message),
              nullptr);
    EXPECT_STREQ(message, "DNLS1: improper input parameters.");
    EXPECT_EQ(x, std::vector<double>(5, 0.5));
    std::vector<double> r(2);
    p.ComputeModel(r.data(), 2, 1);
    EXPECT_NEAR(rms, std::sqrt((r[0] * r[0] + r[1] * r[1]) / 2.0), 1e-14);
    for (double e : errors)
        EXPECT_EQ(e, 0.0);
}

TEST(NonlinearStep, RunDnls1RefusesMissingArguments)
{
    StandInProblem p = ExponentialProblem();
    CDNLS1Settings s;
    std::vector<double> x = p.params, errors(3);
    double rms = 0, maxAbs = 0;
    EXPECT_EQ(RunDNLS1(nullptr, &p, x.data(), &rms, errors.data(), &maxAbs, nullptr), 0);
    EXPECT_EQ(RunDNLS1(&s, nullptr, x.data(), &rms, errors.data(), &maxAbs, nullptr), 0);
    EXPECT_EQ(RunDNLS1(&s, &p, x.data(), &rms, errors.data(), &maxAbs, nullptr), -1);
    EXPECT_EQ(RunNonlinearFit(&s, nullptr, 12, 3, x.data(), nullptr, nullptr, &rms,
                              errors.data(), &maxAbs, nullptr),
              nullptr);
}

TEST(NonlinearStep, NumericalOnlyObjectsTakeTheJacobianByDifferences)
{
    struct Case {
        int kind;
        int ioptIn;
        int ioptRun;
    };
    const Case cases[] = {{1, 3, 1}, {0, 3, 3}, {2, 3, 3}, {1, 2, 1}, {2, 2, 2}, {0, 2, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        StandInProblem p = ExponentialProblem();
        p.kind = c.kind;
        CDNLS1Settings s;
        s.IOPT = c.ioptIn;
        const RunResult r = Fit(p, &s);
        ASSERT_TRUE(r.model);
        EXPECT_EQ(s.IOPT, c.ioptRun) << "kind " << c.kind << " IOPT " << c.ioptIn;
        EXPECT_EQ(p.rowCalls > 0, c.ioptRun == 3) << "kind " << c.kind << " IOPT " << c.ioptIn;
        EXPECT_EQ(p.jacobianCalls > 0, c.ioptRun == 2) << "kind " << c.kind << " IOPT " << c.ioptIn;
        EXPECT_NEAR(r.x[1], -0.7, 0.05);
    }
}

TEST(NonlinearStep, TheIterationReportHandsTheCallbackTheRmsOverAllPoints)
{
    StandInProblem p = LinearProblem(densetest::Random(3, 1, 1), {0.0, 0.0, 0.0});
    p.callback = RecordingCallback;
    g_reports = Reports();
    CDNLS1Settings s;
    s.MAXFEV = 500;
    FitFcnContext context{&s, &p};
    int iflag = 0, m = 3, n = 1, ld = 3;
    double x = 0.0;
    double fvec[3] = {3.0, 4.0, 0.0};
    FitFcn(&iflag, &m, &n, &x, fvec, nullptr, &ld, &context);
    ASSERT_EQ(g_reports.rms.size(), 1u);
    EXPECT_DOUBLE_EQ(g_reports.rms[0], std::sqrt(25.0 / 3.0));
    EXPECT_EQ(g_reports.iterations[0], 1);
    EXPECT_EQ(s.iterationCounter, 1);
    EXPECT_EQ(s.MAXFEV, 500);

    g_reports.stopAt = 2;
    FitFcn(&iflag, &m, &n, &x, fvec, nullptr, &ld, &context);
    EXPECT_EQ(g_reports.iterations.back(), 2);
    EXPECT_EQ(s.MAXFEV, 0);

    // Without a callback a report counts nothing.
    p.callback = nullptr;
    FitFcn(&iflag, &m, &n, &x, fvec, nullptr, &ld, &context);
    EXPECT_EQ(s.iterationCounter, 2);
}

TEST(NonlinearStep, FitFcnGivesResidualsAndTheirJacobianWholeOrByRow)
{
    StandInProblem p = ExponentialProblem(6);
    CDNLS1Settings s;
    FitFcnContext context{&s, &p};
    int m = 6, n = 3, ld = 6;
    std::vector<double> x = {1.5, -0.4, 0.2}, fvec(6), fjac(18), row(3);

    int iflag = 1;
    FitFcn(&iflag, &m, &n, x.data(), fvec.data(), fjac.data(), &ld, &context);
    EXPECT_EQ(p.params, x);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(fvec[i], p.observed[i] - (1.5 * std::exp(-0.4 * 0.25 * i) + 0.2));

    iflag = 2;
    FitFcn(&iflag, &m, &n, x.data(), fvec.data(), fjac.data(), &ld, &context);
    // Central differences of the residuals themselves.
    for (int j = 0; j < 3; ++j) {
        const double h = 1e-6;
        std::vector<double> up = x, down = x, fu(6), fd(6);
        up[j] += h;
        down[j] -= h;
        int one = 1;
        FitFcn(&one, &m, &n, up.data(), fu.data(), nullptr, &ld, &context);
        one = 1;
        FitFcn(&one, &m, &n, down.data(), fd.data(), nullptr, &ld, &context);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(fjac[i + j * 6], (fu[i] - fd[i]) / (2 * h), 1e-8) << i << "," << j;
    }
    for (int rowNumber = 1; rowNumber <= 6; ++rowNumber) {
        iflag = 3;
        int r = rowNumber;
        FitFcn(&iflag, &m, &n, x.data(), fvec.data(), row.data(), &r, &context);
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(row[j], fjac[(rowNumber - 1) + j * 6]);
    }

    // A single-point record evaluates that point alone.
    s.singlePointIndex = 4;
    int one = 1, mOne = 1;
    double f0 = 0.0;
    FitFcn(&one, &mOne, &n, x.data(), &f0, nullptr, &mOne, &context);
    EXPECT_DOUBLE_EQ(f0, fvec[4]);
}

TEST(NonlinearStep, FitFcnSetsTheParametersOnceForEachNewX)
{
    StandInProblem p = ExponentialProblem(6);
    CDNLS1Settings s;
    FitFcnContext context{&s, &p};
    int m = 6, n = 3;
    std::vector<double> x = {1.5, -0.4, 0.2}, fvec(6), row(3);
    for (int rowNumber = 1; rowNumber <= 6; ++rowNumber) {
        int iflag = 3, r = rowNumber;
        FitFcn(&iflag, &m, &n, x.data(), fvec.data(), row.data(), &r, &context);
    }
    EXPECT_EQ(p.setCalls, 1);
    EXPECT_EQ(p.rowCalls, 6);

    // A changed X (in the same array, as DNLS1 changes it) is set before the call uses it.
    x[1] = -0.5;
    int iflag = 1, ld = 6;
    FitFcn(&iflag, &m, &n, x.data(), fvec.data(), nullptr, &ld, &context);
    EXPECT_EQ(p.setCalls, 2);
    EXPECT_EQ(p.params, x);
    EXPECT_DOUBLE_EQ(fvec[2], p.observed[2] - (1.5 * std::exp(-0.5 * 0.25 * 2) + 0.2));

    // A parameter set by someone else is set again by the next call.
    p.params[0] = 9.0;
    FitFcnContext fresh{&s, &p};
    FitFcn(&iflag, &m, &n, x.data(), fvec.data(), nullptr, &ld, &fresh);
    EXPECT_EQ(p.params, x);
}

TEST(NonlinearStep, ComputeResidualRmsHasADefinedValueWithoutDegreesOfFreedom)
{
    const double r[3] = {3.0, 4.0, 0.0};
    struct Case {
        int m;
        int n;
        double expected;
    };
    const Case cases[] = {
        {3, 1, std::sqrt(25.0 / 2.0)},
        {3, 0, std::sqrt(25.0 / 3.0)},
        {3, 3, std::sqrt(25.0 / 3.0)},  // m = n: plain RMS
        {2, 5, std::sqrt(25.0 / 2.0)},  // m < n: plain RMS
        {0, 2, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ComputeResidualRms(r, c.m, c.n), c.expected) << c.m << " " << c.n;
}

TEST(NonlinearStep, ASecondSmallerRunReusesTheCallersRecord)
{
    CDNLS1Settings s;
    StandInProblem big = ExponentialProblem(20);
    ASSERT_TRUE(Fit(big, &s).model);
    const double* fjac = s.FJAC;
    const double* fvec = s.FVEC;
    const double* xs = s.X;
    const double* wa4 = s.WA4;

    StandInProblem small = ExponentialProblem(9);
    ASSERT_TRUE(Fit(small, &s).model);
    EXPECT_EQ(s.FJAC, fjac);
    EXPECT_EQ(s.FVEC, fvec);
    EXPECT_EQ(s.X, xs);
    EXPECT_EQ(s.WA4, wa4);
    EXPECT_EQ(s.M, 9);
    EXPECT_EQ(s.LDFJAC, 9);
    EXPECT_GE(s.INFO, 1);
    EXPECT_LE(s.INFO, 4);
}

// sigma^2 (A^T A)^-1 with sigma^2 = RSS / (m - n) at the least-squares solution, computed here.
densetest::Matrix LinearCovariance(const densetest::Matrix& A, const std::vector<double>& b)
{
    std::vector<double> x(A.cols);
    int rank = 0;
    x = densetest::LapackLeastSquares(A, b, -1.0, &rank);
    double rss = 0.0;
    for (int i = 0; i < A.rows; ++i) {
        double r = b[i];
        for (int j = 0; j < A.cols; ++j)
            r -= A(i, j) * x[j];
        rss += r * r;
    }
    densetest::Matrix c = densetest::NormalInverse(A);
    for (double& v : c.data)
        v *= rss / (A.rows - A.cols);
    return c;
}

std::vector<double> NoisyObservations(const densetest::Matrix& A)
{
    std::vector<double> b(A.rows);
    for (int i = 0; i < A.rows; ++i) {
        b[i] = 0.3 * std::cos(1.7 * i);
        for (int j = 0; j < A.cols; ++j)
            b[i] += A(i, j) * (j + 1.0);
    }
    return b;
}

// Fits A p = b in every Jacobian option and checks errors and correlations against the covariance
// of the columns in kept alone; every other parameter must have error 0 and no correlation.
void ExpectCovarianceOfColumns(const densetest::Matrix& A, const std::vector<double>& b,
                               const std::vector<int>& kept)
{
    const int m = A.rows, n = A.cols, nk = static_cast<int>(kept.size());
    densetest::Matrix sub = densetest::Zeros(m, nk);
    for (int i = 0; i < m; ++i)
        for (int a = 0; a < nk; ++a)
            sub(i, a) = A(i, kept[a]);
    const densetest::Matrix cov = LinearCovariance(sub, b);
    for (int iopt : {1, 2, 3}) {
        StandInProblem p = LinearProblem(A, b);
        CDNLS1Settings s;
        s.IOPT = iopt;
        const RunResult r = Fit(p, &s);
        ASSERT_TRUE(r.model);
        const double tol = (iopt == 1) ? 1e-6 : 1e-10;
        const int ldr = (iopt == 3) ? n : m;
        std::vector<int> where(n, -1);
        for (int a = 0; a < nk; ++a)
            where[kept[a]] = a;
        for (int i = 0; i < n; ++i) {
            const int a = where[i];
            if (a < 0)
                EXPECT_EQ(r.errors[i], 0.0) << "IOPT " << iopt;
            else
                EXPECT_NEAR(r.errors[i], std::sqrt(cov(a, a)), tol * std::sqrt(cov(a, a)))
                    << "IOPT " << iopt;
            for (int j = 0; j < n; ++j) {
                const int c = where[j];
                const double expected = (a >= 0 && c >= 0)
                                            ? cov(a, c) / std::sqrt(cov(a, a) * cov(c, c))
                                            : (i == j ? 1.0 : 0.0);
                EXPECT_NEAR(s.FJAC[i + j * ldr], expected, tol)
                    << "IOPT " << iopt << " " << i << "," << j;
            }
        }
        // The objects are left at the solution, not at a difference step.
        EXPECT_EQ(p.params, r.x);
    }
}

TEST(NonlinearStep, ErrorsAndCorrelationsAgreeWithTheCovarianceOfTheNormalEquations)
{
    const densetest::Matrix A = densetest::Random(20, 3, 11);
    ExpectCovarianceOfColumns(A, NoisyObservations(A), {0, 1, 2});
}

TEST(NonlinearStep, AParameterTheDataDoNotSeeGetsErrorZeroAndTheOthersTheirOwnCovariance)
{
    densetest::Matrix A = densetest::Random(15, 4, 5);
    for (int i = 0; i < 15; ++i) {
        A(i, 1) = 0.0;
        A(i, 3) = 0.0;
    }
    ExpectCovarianceOfColumns(A, NoisyObservations(A), {0, 2});
}

TEST(NonlinearStep, DependentColumnsGiveFiniteErrorsNeverNaN)
{
    densetest::Matrix A = densetest::Random(10, 3, 9);
    for (int i = 0; i < 10; ++i)
        A(i, 2) = A(i, 0) - 2.0 * A(i, 1);
    const std::vector<double> b = NoisyObservations(A);
    for (int iopt : {1, 2, 3}) {
        StandInProblem p = LinearProblem(A, b);
        CDNLS1Settings s;
        s.IOPT = iopt;
        const RunResult r = Fit(p, &s);
        ASSERT_TRUE(r.model);
        const int ldr = (iopt == 3) ? 3 : 10;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(r.errors[i]) && r.errors[i] >= 0.0) << "IOPT " << iopt;
            for (int j = 0; j < 3; ++j)
                EXPECT_TRUE(std::isfinite(s.FJAC[i + j * ldr]));
        }
    }
}

// Row weights of WeightedFcn: residual i counts (1 + i) times.
double RowWeight(int i) { return 1.0 + i; }

// A residual function of the caller's own: FitFcn's residuals and Jacobian, each row weighted.
int WeightedFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
                void* user)
{
    const int flag = *IFLAG, ld = *LDFJAC;
    FitFcn(IFLAG, M, N, X, FVEC, FJAC, LDFJAC, user);
    if (flag == 1)
        for (int i = 0; i < *M; ++i)
            FVEC[i] *= RowWeight(i);
    if (flag == 2)
        for (int j = 0; j < *N; ++j)
            for (int i = 0; i < *M; ++i)
                FJAC[i + j * ld] *= RowWeight(i);
    if (flag == 3)
        for (int j = 0; j < *N; ++j)
            FJAC[j] *= RowWeight(ld - 1);
    return 1;
}

TEST(NonlinearStep, TheErrorsComeFromTheRecordsOwnResidualFunction)
{
    const densetest::Matrix A = densetest::Random(12, 3, 21);
    const std::vector<double> b = NoisyObservations(A);
    densetest::Matrix weighted = A;
    std::vector<double> weightedB = b;
    for (int i = 0; i < A.rows; ++i) {
        weightedB[i] *= RowWeight(i);
        for (int j = 0; j < A.cols; ++j)
            weighted(i, j) *= RowWeight(i);
    }
    const densetest::Matrix cov = LinearCovariance(weighted, weightedB);
    for (int iopt : {1, 2, 3}) {
        StandInProblem p = LinearProblem(A, b);
        CDNLS1Settings s;
        s.Allocate(3, 12);
        s.FCN = WeightedFcn;
        s.IOPT = iopt;
        std::vector<double> x = p.params, errors(3, -1.0);
        double rms = -1.0, maxAbs = -1.0;
        ASSERT_EQ(RunDNLS1(&s, &p, x.data(), &rms, errors.data(), &maxAbs, nullptr), 1);
        ASSERT_GE(s.INFO, 1);
        const double tol = (iopt == 1) ? 1e-6 : 1e-10;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(errors[j], std::sqrt(cov(j, j)), tol * std::sqrt(cov(j, j)))
                << "IOPT " << iopt << " parameter " << j;
    }
}

// ---- A dipole fit through the fit problem, against this test's own forward model ----

struct DipoleTruth {
    double pos[3];     // x, y, z (z down)
    double moment[3];  // the fit's order: along y, along x, along z
};

// Total-field anomaly 3 (f.d)(m.d) / r^5 - (f.m) / r^3 of a point dipole, all vectors x, y, z.
double ForwardTotalField(const double point[3], const double pos[3], const double momentFit[3],
                         double inclination, double declination, double azimuth)
{
    const double deg = std::acos(-1.0) / 180.0;
    const double a = (90.0 - azimuth + declination) * deg;
    const double I = inclination * deg;
    const double f[3] = {std::cos(I) * std::sin(a), std::cos(I) * std::cos(a), std::sin(I)};
    const double m[3] = {momentFit[1], momentFit[0], momentFit[2]};
    const double d[3] = {point[0] - pos[0], point[1] - pos[1], point[2] - pos[2]};
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double r = std::sqrt(r2);
    const double fd = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
    const double md = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const double fm = f[0] * m[0] + f[1] * m[1] + f[2] * m[2];
    return 3.0 * fd * md / (r2 * r2 * r) - fm / (r2 * r);
}

const double kIncl = 65.0, kDecl = 8.0, kAzimuth = 90.0;

struct DipoleFit {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;
    CMagDipole* dipole = nullptr;
    std::vector<std::vector<double>> points;

    // East-west lines 1 m apart over the dipole; noise: a deterministic disturbance in nT.
    DipoleFit(const DipoleTruth& truth, double noise, int lines = 3)
    {
        for (int line = 0; line < lines; ++line) {
            auto* profile = new CMagProfile;
            const std::string name = "L" + std::to_string(line + 1);
            profile->Reset(name.c_str());
            for (int k = 0; k <= 40; ++k) {
                const double p[3] = {-10.0 + 0.5 * k, -1.0 + line, -0.3};
                const double v = ForwardTotalField(p, truth.pos, truth.moment, kIncl, kDecl,
                                                   kAzimuth) +
                                 noise * std::sin(0.9 * k + 2.0 * line);
                profile->AddPoint(p[0], p[1], k, v, p[2]);
                points.push_back({p[0], p[1], p[2]});
            }
            collection.Add(profile);
        }
        dipole = new CMagDipole(0);
        dipole->SetNonlinearParam(0, 0, truth.pos[0] + 0.6);
        dipole->SetNonlinearParam(1, 0, truth.pos[1] - 0.4);
        dipole->SetNonlinearParam(2, 0, truth.pos[2] + 0.5);
        list.Add(dipole);
        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(kIncl, kDecl, kAzimuth);
    }

    // The linear step for a moment at the start position, then the nonlinear step.
    int Run(CDNLS1Settings* settings, char* message)
    {
        double rms = 0.0;
        CLinearFitSettings linear;
        if (!problem.FitLinear(SolveLinearSvd, &rms, 1, &linear, 0, 1)) return 0;
        return problem.FitNonlinear(RunNonlinearFit, settings, message, 1);
    }

    double Value(int kind, bool linear, int i) const
    {
        if (!linear) return dipole->GetNonlinearEntry(i, kind);
        double moment[3] = {0.0, 0.0, 0.0};
        dipole->GetLinearParams(moment, 3, kind);  // all three are free
        return moment[i];
    }
};

const DipoleTruth kTruth = {{0.7, 0.3, 2.0}, {150.0, -80.0, 400.0}};

TEST(NonlinearStep, ADipoleIsRecoveredFromItsFieldInEveryJacobianOption)
{
    for (int iopt : {1, 2, 3}) {
        DipoleFit fit(kTruth, 0.0);
        CDNLS1Settings s;
        s.IOPT = iopt;
        s.MAXFEV = 10000;
        char message[256] = "";
        ASSERT_EQ(fit.Run(&s, message), 1) << "IOPT " << iopt;
        EXPECT_EQ(s.IOPT, iopt);
        EXPECT_GE(s.INFO, 1) << message;
        EXPECT_LE(s.INFO, 4) << message;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(fit.Value(0, false, i), kTruth.pos[i], 1e-6) << "IOPT " << iopt;
            EXPECT_NEAR(fit.Value(0, true, i), kTruth.moment[i], 1e-6 * 400.0) << "IOPT " << iopt;
        }
        EXPECT_LT(fit.problem.nonlinearRms, 1e-6);
        EXPECT_GE(fit.problem.nonlinearMaxAbs, 0.0);
        EXPECT_LT(fit.problem.nonlinearMaxAbs, 1e-5);
    }
}

TEST(NonlinearStep, DipoleErrorsAgreeWithTheCovarianceOfAnIndependentJacobian)
{
    DipoleFit fit(kTruth, 0.5);
    CDNLS1Settings s;
    s.IOPT = 2;
    char message[256] = "";
    ASSERT_EQ(fit.Run(&s, message), 1);

    // Jacobian of the forward model at the fitted parameters by central differences, in the
    // global order X, Y, Z, m1, m2, m3.
    double par[6];
    for (int i = 0; i < 3; ++i) {
        par[i] = fit.Value(0, false, i);
        par[3 + i] = fit.Value(0, true, i);
    }
    const int m = static_cast<int>(fit.points.size());
    densetest::Matrix J = densetest::Zeros(m, 6);
    double rss = 0.0;
    for (int k = 0; k < m; ++k) {
        const double* p = fit.points[k].data();
        for (int j = 0; j < 6; ++j) {
            const double h = 1e-5 * std::fmax(1.0, std::fabs(par[j]));
            double up[6], down[6];
            std::copy(par, par + 6, up);
            std::copy(par, par + 6, down);
            up[j] += h;
            down[j] -= h;
            J(k, j) = (ForwardTotalField(p, up, up + 3, kIncl, kDecl, kAzimuth) -
                       ForwardTotalField(p, down, down + 3, kIncl, kDecl, kAzimuth)) /
                      (2 * h);
        }
    }
    std::vector<double> observed(m);
    fit.problem.GetObservedValues(observed.data());
    for (int k = 0; k < m; ++k) {
        const double r =
            observed[k] - ForwardTotalField(fit.points[k].data(), par, par + 3, kIncl, kDecl,
                                            kAzimuth);
        rss += r * r;
    }
    densetest::Matrix cov = densetest::NormalInverse(J);
    EXPECT_NEAR(fit.problem.nonlinearRms, std::sqrt(rss / (m - 6)), 1e-9);
    for (int j = 0; j < 6; ++j) {
        const double expected = std::sqrt(cov(j, j) * rss / (m - 6));
        const double got = j < 3 ? fit.Value(1, false, j) : fit.Value(1, true, j - 3);
        EXPECT_NEAR(got, expected, 1e-5 * expected) << "parameter " << j;
    }
}

TEST(NonlinearStep, AStoppedDipoleFitStillStoresItsParametersErrorsAndModel)
{
    DipoleFit fit(kTruth, 0.0);
    fit.problem.SetIterationCallback(RecordingCallback);
    g_reports = Reports();
    g_reports.stopAt = 1;
    CDNLS1Settings s;
    s.IOPT = 3;
    s.MAXFEV = 10000;
    char message[256] = "";
    ASSERT_EQ(fit.Run(&s, message), 1);
    EXPECT_EQ(s.INFO, 5);
    EXPECT_EQ(message, kInfo5);
    ASSERT_FALSE(g_reports.iterations.empty());
    // Far from the solution: the position errors come from the nonlinear step.
    for (int i = 0; i < 3; ++i) {
        const double e = fit.Value(1, false, i);
        EXPECT_TRUE(std::isfinite(e));
        EXPECT_GT(e, 0.0);
    }
    double low = 0.0, high = 0.0;
    EXPECT_EQ(fit.collection.GetValueRange(1, &low, &high), 1);
    EXPECT_LT(low, high);
    EXPECT_GT(fit.problem.nonlinearRms, 0.0);
}

TEST(NonlinearStep, APlaneBackgroundOverOneStraightLineHasAnUnseenCoefficientWithErrorZero)
{
    // Along one east-west line the background's y coefficient never changes the model.
    DipoleFit fit(kTruth, 0.5, 1);
    auto* plane = new CMagLinearBackground;
    plane->SetLinearParam(2, 1, 0.0);  // C (z) fixed, as the programs do
    fit.list.Add(plane);
    for (int iopt : {1, 2, 3}) {
        CDNLS1Settings s;
        s.IOPT = iopt;
        s.MAXFEV = 10000;
        char message[256] = "";
        ASSERT_EQ(fit.Run(&s, message), 1) << "IOPT " << iopt;
        double errors[3] = {-1.0, -1.0, -1.0};  // A, B, D
        plane->GetLinearParams(errors, 3, 1);
        EXPECT_EQ(errors[1], 0.0) << "IOPT " << iopt;
        EXPECT_TRUE(std::isfinite(errors[0]) && errors[0] > 0.0) << "IOPT " << iopt;
        EXPECT_TRUE(std::isfinite(errors[2]) && errors[2] > 0.0) << "IOPT " << iopt;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(fit.Value(1, false, i))) << "IOPT " << iopt;
            EXPECT_TRUE(std::isfinite(fit.Value(1, true, i))) << "IOPT " << iopt;
        }
    }
}

TEST(NonlinearStep, FitNonlinearWithMaxfevZeroLeavesTheObjectsAlone)
{
    DipoleFit fit(kTruth, 0.0);
    double rms = 0.0;
    CLinearFitSettings linear;
    ASSERT_EQ(fit.problem.FitLinear(SolveLinearSvd, &rms, 1, &linear, 0, 1), 1);
    double before[6];
    for (int i = 0; i < 3; ++i) {
        before[i] = fit.Value(0, false, i);
        before[3 + i] = fit.Value(0, true, i);
    }
    CDNLS1Settings s;
    s.MAXFEV = 0;
    char message[256] = "";
    EXPECT_EQ(fit.problem.FitNonlinear(RunNonlinearFit, &s, message, 1), 0);
    EXPECT_STREQ(message, "DNLS1: improper input parameters.");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fit.Value(0, false, i), before[i]);
        EXPECT_EQ(fit.Value(0, true, i), before[3 + i]);
    }
    EXPECT_TRUE(std::isfinite(fit.problem.nonlinearRms));
    EXPECT_GT(fit.problem.nonlinearRms, 0.0);
}

} // namespace
