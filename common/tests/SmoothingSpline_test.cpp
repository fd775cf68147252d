// The smoothing spline against a dense LAPACK solve of the same equations, against the closed
// forms of its limits, and against the continuity conditions of a cubic spline.
#include "SmoothingSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

extern "C" {
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
}

namespace {

struct Data {
    std::vector<double> x, y;
};

Data RandomData(int n, unsigned seed, bool unevenSpacing)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(0.2, 3.0), value(-5.0, 5.0);
    Data data;
    double x = -2.0;
    for (int i = 0; i < n; ++i) {
        data.x.push_back(x);
        data.y.push_back(value(rng) + 0.3 * x);
        x += unevenSpacing ? step(rng) : 1.0;
    }
    return data;
}

// The smoothed ordinates by a dense solve: Q (n x (n-2)) and R ((n-2) x (n-2)) written out in
// full, (6R + 6 Q^T Q / w) gamma = 6 Q^T y solved by LAPACK, a = y - Q gamma / w.
std::vector<double> DenseOrdinates(const Data& data, double w)
{
    const int n = static_cast<int>(data.x.size());
    const int m = n - 2;
    std::vector<double> h(n - 1);
    for (int i = 0; i + 1 < n; ++i) h[i] = data.x[i + 1] - data.x[i];
    std::vector<double> Q(static_cast<std::size_t>(n) * m, 0.0), R(static_cast<std::size_t>(m) * m, 0.0);
    auto q = [&](int row, int col) -> double& { return Q[row + static_cast<std::size_t>(col) * n]; };
    auto r = [&](int row, int col) -> double& { return R[row + static_cast<std::size_t>(col) * m]; };
    for (int j = 0; j < m; ++j) {
        const int i = j + 1;
        q(i - 1, j) = 1.0 / h[i - 1];
        q(i, j) = -(1.0 / h[i - 1] + 1.0 / h[i]);
        q(i + 1, j) = 1.0 / h[i];
        r(j, j) = (h[i - 1] + h[i]) / 3.0;
        if (j + 1 < m) r(j, j + 1) = r(j + 1, j) = h[i] / 6.0;
    }
    std::vector<double> A(static_cast<std::size_t>(m) * m), rhs(m, 0.0);
    for (int j = 0; j < m; ++j) {
        for (int k = 0; k < m; ++k) {
            double qtq = 0.0;
            for (int row = 0; row < n; ++row) qtq += q(row, j) * q(row, k);
            A[j + static_cast<std::size_t>(k) * m] = 6.0 * r(j, k) + 6.0 * qtq / w;
        }
        for (int row = 0; row < n; ++row) rhs[j] += 6.0 * q(row, j) * data.y[row];
    }
    std::vector<int> ipiv(m);
    int nrhs = 1, info = 0;
    dgesv_(&m, &nrhs, A.data(), &m, ipiv.data(), rhs.data(), &m, &info);
    EXPECT_EQ(0, info);
    std::vector<double> a(data.y);
    for (int row = 0; row < n; ++row)
        for (int j = 0; j < m; ++j) a[row] -= q(row, j) * rhs[j] / w;
    return a;
}

struct Spline {
    std::vector<double> a, b, c, d;
};

Spline Smooth(const Data& data, double w)
{
    const int n = static_cast<int>(data.x.size());
    Spline s{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
             std::vector<double>(n)};
    EXPECT_EQ(0, SmoothingSpline(n, data.x.data(), data.y.data(), w, s.d.data(), s.c.data(),
                                 s.b.data(), s.a.data()));
    return s;
}

TEST(SmoothingSpline, MatchesADenseSolveOfTheSameEquations)
{
    struct Case {
        int n;
        double w;
        bool uneven;
    };
    const Case cases[] = {{3, 0.5, false}, {4, 0.001, true}, {10, 1.0, true},
                          {25, 0.01, false}, {50, 10.0, true}, {50, 1e-4, true}};
    unsigned seed = 11;
    for (const Case& k : cases) {
        const Data data = RandomData(k.n, seed++, k.uneven);
        const std::vector<double> expected = DenseOrdinates(data, k.w);
        const Spline s = Smooth(data, k.w);
        for (int i = 0; i < k.n; ++i)
            EXPECT_NEAR(expected[i], s.a[i], 1e-10 * (1.0 + std::fabs(expected[i])))
                << "n=" << k.n << " w=" << k.w << " i=" << i;
    }
}

TEST(SmoothingSpline, PiecesJoinAsACubicSplineWithNaturalEnds)
{
    const Data data = RandomData(30, 5, true);
    const Spline s = Smooth(data, 0.3);
    const int n = 30;
    for (int i = 0; i + 1 < n; ++i) {
        const double h = data.x[i + 1] - data.x[i];
        EXPECT_NEAR(s.a[i + 1], s.a[i] + s.b[i] * h + s.c[i] * h * h + s.d[i] * h * h * h, 1e-9);
        EXPECT_NEAR(s.b[i + 1], s.b[i] + 2.0 * s.c[i] * h + 3.0 * s.d[i] * h * h, 1e-9);
        EXPECT_NEAR(s.c[i + 1], s.c[i] + 3.0 * s.d[i] * h, 1e-9);
    }
    EXPECT_EQ(0.0, s.c[0]);
    EXPECT_EQ(0.0, s.c[n - 1]);
}

TEST(SmoothingSpline, StraightLineComesBackUnchangedForEveryWeight)
{
    Data data = RandomData(20, 3, true);
    for (std::size_t i = 0; i < data.x.size(); ++i) data.y[i] = 2.5 - 0.75 * data.x[i];
    for (double w : {1e-8, 1e-3, 1.0, 1e6}) {
        const Spline s = Smooth(data, w);
        for (std::size_t i = 0; i < data.x.size(); ++i) {
            EXPECT_NEAR(data.y[i], s.a[i], 1e-9) << "w=" << w;
            EXPECT_NEAR(-0.75, s.b[i], 1e-9) << "w=" << w;
            EXPECT_NEAR(0.0, s.c[i], 1e-9) << "w=" << w;
        }
    }
}

TEST(SmoothingSpline, WithoutSmoothingItInterpolates)
{
    const Data data = RandomData(40, 8, true);
    for (double w : {1e12, std::numeric_limits<double>::infinity()}) {
        const Spline s = Smooth(data, w);
        for (std::size_t i = 0; i < data.x.size(); ++i) EXPECT_NEAR(data.y[i], s.a[i], 1e-8);
    }
}

TEST(SmoothingSpline, WithInfiniteSmoothingItIsTheLeastSquaresLine)
{
    const Data data = RandomData(40, 9, true);
    const int n = 40;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        sx += data.x[i];
        sy += data.y[i];
        sxx += data.x[i] * data.x[i];
        sxy += data.x[i] * data.y[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    const Spline s = Smooth(data, 1e-14);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(intercept + slope * data.x[i], s.a[i], 1e-6);
        EXPECT_NEAR(slope, s.b[i], 1e-6);
    }
}

TEST(SmoothingSpline, OneOrTwoPointsAreTheLineThroughThem)
{
    const double x[2] = {1.0, 3.0}, y[2] = {4.0, 8.0};
    double a[2], b[2], c[2], d[2];
    ASSERT_EQ(0, SmoothingSpline(2, x, y, 0.001, d, c, b, a));
    EXPECT_EQ(4.0, a[0]);
    EXPECT_EQ(8.0, a[1]);
    EXPECT_EQ(2.0, b[0]);
    EXPECT_EQ(0.0, c[1]);
    ASSERT_EQ(0, SmoothingSpline(1, x, y, 0.001, d, c, b, a));
    EXPECT_EQ(4.0, a[0]);
}

TEST(SmoothingSpline, RefusesWhatItCannotSmooth)
{
    const double x[3] = {0.0, 1.0, 1.0}, y[3] = {1.0, 2.0, 3.0};
    double a[3] = {-7.0, -7.0, -7.0};
    EXPECT_EQ(-1, SmoothingSpline(3, x, y, 1.0, nullptr, nullptr, nullptr, a));  // x repeats
    const double xs[3] = {0.0, 1.0, 2.0};
    EXPECT_EQ(-1, SmoothingSpline(3, xs, y, 0.0, nullptr, nullptr, nullptr, a));
    EXPECT_EQ(-1, SmoothingSpline(3, xs, y, std::nan(""), nullptr, nullptr, nullptr, a));
    EXPECT_EQ(-1, SmoothingSpline(0, xs, y, 1.0, nullptr, nullptr, nullptr, a));
    for (double v : a) EXPECT_EQ(-7.0, v);
}

}  // namespace
