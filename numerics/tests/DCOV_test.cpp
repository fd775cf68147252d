// DCOV against sigma^2 (J^T J)^-1 formed independently with LAPACK's Cholesky inverse, on linear
// residuals (J = A exactly) and on a nonlinear model (J from forward-mode differentiation), in
// all three Jacobian options; and its singular and improper cases.
#include "DCOV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ForwardDual.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uploLen);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uploLen);
}

namespace {

// Deterministic entries in [-1, 1].
std::vector<double> Pseudorandom(std::size_t count, unsigned seed)
{
    std::vector<double> v(count);
    unsigned long state = seed * 2654435761UL + 12345UL;
    for (double& x : v) {
        state = (state * 6364136223846793005ULL + 1442695040888963407ULL) & 0xFFFFFFFFFFFFULL;
        x = 2.0 * static_cast<double>(state >> 8) / static_cast<double>(1ULL << 40) - 1.0;
    }
    return v;
}

// Residuals A x - b, or the nonlinear model y_i - p1 exp(-p2 t_i) - p3 t_i.
struct Problem {
    int m = 0, n = 0;
    std::vector<double> a, b; // A column-major m x n
    bool exponential = false;
    std::vector<int> calls;
    std::vector<double> lastX;
    int stopAtCall = 0;

    void Residuals(const Dual* x, Dual* f) const
    {
        for (int i = 0; i < m; ++i) {
            if (exponential) {
                const double t = 0.25 * i;
                f[i] = b[i] - x[0] * exp(-t * x[1]) - x[2] * t;
            } else {
                Dual sum(-b[i]);
                for (int j = 0; j < n; ++j)
                    sum = sum + a[i + j * m] * x[j];
                f[i] = sum;
            }
        }
    }

    // J^T J of the residuals at x, for the oracle.
    std::vector<double> NormalMatrix(const std::vector<double>& x) const
    {
        std::vector<Dual> xd(n), f(m);
        for (int j = 0; j < n; ++j)
            xd[j] = Dual::Variable(x[j], j);
        Residuals(xd.data(), f.data());
        std::vector<double> g(n * n, 0.0);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < m; ++i)
                    g[j + k * n] += f[i].d[j] * f[i].d[k];
        return g;
    }

    double SumOfSquares(const std::vector<double>& x) const
    {
        std::vector<Dual> xd(x.begin(), x.end()), f(m);
        Residuals(xd.data(), f.data());
        double s = 0.0;
        for (const Dual& r : f)
            s += r.v * r.v;
        return s;
    }
};

int ProblemFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double* FJAC, int* LDFJAC,
               void* user)
{
    Problem& p = *static_cast<Problem*>(user);
    p.calls.push_back(*IFLAG);
    p.lastX.assign(X, X + *N);
    if (p.stopAtCall == static_cast<int>(p.calls.size())) {
        *IFLAG = -2;
        return 0;
    }
    std::vector<Dual> x(*N), f(*M);
    for (int j = 0; j < *N; ++j)
        x[j] = Dual::Variable(X[j], j);
    p.Residuals(x.data(), f.data());
    for (int i = 0; i < *M; ++i) {
        if (*IFLAG == 1)
            FVEC[i] = f[i].v;
        for (int j = 0; j < *N; ++j) {
            if (*IFLAG == 2)
                FJAC[i + j * *LDFJAC] = f[i].d[j];
            else if (*IFLAG == 3 && i == *LDFJAC - 1)
                FJAC[j] = f[i].d[j];
        }
    }
    return 0;
}

Problem Linear(int m, int n, unsigned seed)
{
    Problem p;
    p.m = m;
    p.n = n;
    p.a = Pseudorandom(static_cast<std::size_t>(m) * n, seed);
    p.b = Pseudorandom(m, seed + 17);
    return p;
}

struct Result {
    int info = -99;
    std::vector<double> r, fvec, x;
    int ldr = 0;
    double At(int i, int j) const { return r[i + static_cast<std::size_t>(j) * ldr]; }
};

Result RunDcov(Problem& p, int iopt, std::vector<double> x, int ldr = -1)
{
    Result out;
    out.ldr = ldr > 0 ? ldr : (iopt == 3 ? p.n : p.m);
    out.r.assign(static_cast<std::size_t>(std::max(out.ldr, 1)) * std::max(p.n, 1), -7.0);
    out.fvec.assign(std::max(p.m, 1), 0.0);
    const int width = std::max({p.n, p.m, 1});
    std::vector<double> wa1(width), wa2(width), wa3(width), wa4(width);
    x.resize(std::max(p.n, 1));
    p.calls.clear();
    DCOV(ProblemFcn, &iopt, &p.m, &p.n, x.data(), out.fvec.data(), out.r.data(), &out.ldr,
         &out.info, wa1.data(), wa2.data(), wa3.data(), wa4.data(), &p);
    out.x = x;
    return out;
}

// sigma^2 (J^T J)^-1 through LAPACK; upper triangle, column-major n x n.
std::vector<double> Oracle(const Problem& p, const std::vector<double>& x)
{
    std::vector<double> g = p.NormalMatrix(x);
    int info = 0;
    dpotrf_("U", &p.n, g.data(), &p.n, &info, 1);
    EXPECT_EQ(info, 0);
    dpotri_("U", &p.n, g.data(), &p.n, &info, 1);
    EXPECT_EQ(info, 0);
    const double sigma2 = (p.m == p.n) ? 1.0 : p.SumOfSquares(x) / (p.m - p.n);
    for (double& v : g)
        v *= sigma2;
    return g;
}

void ExpectCovariance(const Result& got, const std::vector<double>& expected, int n, double tol)
{
    ASSERT_EQ(got.info, 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            const double e = expected[i + j * n];
            const double scale = std::sqrt(expected[i + i * n] * expected[j + j * n]);
            EXPECT_NEAR(got.At(i, j), e, tol * scale) << "entry " << i << "," << j;
        }
}

TEST(DCOV, LinearResidualsMatchTheNormalInverseInEveryOption)
{
    for (auto shape : {std::pair<int, int>{30, 4}, {12, 7}, {9, 1}, {6, 6}}) {
        Problem p = Linear(shape.first, shape.second, 3u + shape.first);
        const std::vector<double> x = Pseudorandom(p.n, 99);
        const std::vector<double> expected = Oracle(p, x);
        for (int iopt = 1; iopt <= 3; ++iopt) {
            SCOPED_TRACE("M " + std::to_string(p.m) + " N " + std::to_string(p.n) + " IOPT " +
                         std::to_string(iopt));
            const Result got = RunDcov(p, iopt, x);
            ExpectCovariance(got, expected, p.n, iopt == 1 ? 1e-6 : 1e-12);
            EXPECT_EQ(got.x, x);
            for (int i = 0; i < p.m; ++i) {
                double r = -p.b[i];
                for (int j = 0; j < p.n; ++j)
                    r += p.a[i + j * p.m] * x[j];
                EXPECT_NEAR(got.fvec[i], r, 1e-14);
            }
        }
    }
}

TEST(DCOV, SquareSystemUsesUnitVariance)
{
    Problem p = Linear(5, 5, 8);
    for (int j = 0; j < 5; ++j)
        p.a[j + j * 5] += 2.0; // well conditioned, so that the normal-equation oracle is exact
    const std::vector<double> x(5, 0.3);
    const Result got = RunDcov(p, 2, x);
    // (A^T A)^-1 directly, sigma^2 = 1 although the residuals are not zero.
    ExpectCovariance(got, Oracle(p, x), 5, 1e-11);
    EXPECT_GT(p.SumOfSquares(x), 0.1);
}

TEST(DCOV, OneParameterGivesVarianceOverColumnNormSquared)
{
    Problem p = Linear(8, 1, 5);
    const std::vector<double> x = {0.7};
    double colNorm2 = 0.0;
    for (double v : p.a)
        colNorm2 += v * v;
    const double sigma2 = p.SumOfSquares(x) / 7.0;
    for (int iopt = 1; iopt <= 3; ++iopt) {
        const Result got = RunDcov(p, iopt, x);
        ASSERT_EQ(got.info, 1);
        EXPECT_NEAR(got.At(0, 0), sigma2 / colNorm2, (iopt == 1 ? 1e-6 : 1e-13) * sigma2 / colNorm2);
    }
}

TEST(DCOV, NonlinearModelMatchesTheNormalInverseAtItsJacobian)
{
    Problem p;
    p.exponential = true;
    p.m = 20;
    p.n = 3;
    const std::vector<double> noise = Pseudorandom(p.m, 4);
    for (int i = 0; i < p.m; ++i)
        p.b.push_back(2.0 * std::exp(-0.25 * i * 0.8) + 0.1 * 0.25 * i + 0.01 * noise[i]);
    const std::vector<double> x = {2.0, 0.8, 0.1};
    const std::vector<double> expected = Oracle(p, x);
    for (int iopt = 1; iopt <= 3; ++iopt) {
        SCOPED_TRACE(iopt);
        ExpectCovariance(RunDcov(p, iopt, x), expected, p.n, iopt == 1 ? 1e-5 : 1e-11);
    }
}

TEST(DCOV, OtherOptionValuesActAsTheFullJacobian)
{
    Problem p = Linear(10, 3, 21);
    const std::vector<double> x = {0.1, 0.2, 0.3};
    const Result two = RunDcov(p, 2, x);
    for (int iopt : {0, 4, -1}) {
        const Result other = RunDcov(p, iopt, x);
        EXPECT_EQ(other.info, 1);
        EXPECT_EQ(other.r, two.r);
        EXPECT_EQ(p.calls, (std::vector<int>{1, 2}));
    }
}

TEST(DCOV, CallsFcnOncePlusTheJacobian)
{
    Problem p = Linear(4, 3, 2);
    const std::vector<double> x = {1.0, -2.0, 0.0};
    RunDcov(p, 1, x);
    EXPECT_EQ(p.calls, (std::vector<int>{1, 1, 1, 1}));
    // The last difference is taken at X with its last component moved by sqrt(eps) (X_3 = 0).
    EXPECT_EQ(p.lastX[0], 1.0);
    EXPECT_EQ(p.lastX[1], -2.0);
    EXPECT_EQ(p.lastX[2], std::sqrt(2.220446049250313e-16));
    RunDcov(p, 2, x);
    EXPECT_EQ(p.calls, (std::vector<int>{1, 2}));
    RunDcov(p, 3, x);
    EXPECT_EQ(p.calls, (std::vector<int>{1, 3, 3, 3, 3}));
}

TEST(DCOV, ZeroColumnIsSingular)
{
    for (int column : {0, 2}) {
        Problem p = Linear(10, 3, 31);
        for (int i = 0; i < p.m; ++i)
            p.a[i + column * p.m] = 0.0;
        for (int iopt = 1; iopt <= 3; ++iopt) {
            SCOPED_TRACE("column " + std::to_string(column) + " IOPT " + std::to_string(iopt));
            EXPECT_EQ(RunDcov(p, iopt, {0.5, 0.5, 0.5}).info, 2);
        }
    }
}

TEST(DCOV, FewerResidualsThanParametersIsSingular)
{
    // R then has exactly M x N entries: nothing may be written beyond them.
    Problem p = Linear(2, 5, 41);
    for (int iopt = 1; iopt <= 3; ++iopt) {
        SCOPED_TRACE(iopt);
        EXPECT_EQ(RunDcov(p, iopt, std::vector<double>(5, 0.1)).info, 2);
    }
}

TEST(DCOV, NoResidualsOrParametersGiveInfoZeroWithoutACall)
{
    for (auto shape : {std::pair<int, int>{0, 2}, {3, 0}, {-1, 2}, {3, -4}}) {
        Problem p = Linear(std::max(shape.first, 1), std::max(shape.second, 1), 1);
        p.m = shape.first;
        p.n = shape.second;
        EXPECT_EQ(RunDcov(p, 2, {0.0, 0.0}, 4).info, 0);
        EXPECT_TRUE(p.calls.empty());
    }
}

TEST(DCOV, NegativeIflagIsPassedThrough)
{
    for (int iopt = 1; iopt <= 3; ++iopt) {
        for (int at : {1, 2, 3}) {
            SCOPED_TRACE("IOPT " + std::to_string(iopt) + " call " + std::to_string(at));
            Problem p = Linear(5, 3, 11);
            p.stopAtCall = at;
            if (iopt == 2 && at == 3)
                continue; // only two calls
            EXPECT_EQ(RunDcov(p, iopt, {0.1, 0.1, 0.1}).info, -2);
            EXPECT_EQ(p.calls.size(), static_cast<std::size_t>(at));
        }
    }
}

} // namespace
