#include "SvdLeastSquares.h"

#include "DenseMatrix_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace densetest;

struct Solution
{
    int result = -1;
    std::vector<double> x;
    Matrix U;
    Matrix V;
    std::vector<double> W;
    std::vector<double> Wout;
    double c = 0.0;
    int rank = -1;
};

Solution Solve(const Matrix& a, const std::vector<double>& b, double cut = 0.0, double vthr = 0.0,
               double limit = 1e20, double c = 1e-20, double xStart = 0.0)
{
    const int m = a.rows;
    const int n = a.cols;
    Solution s;
    s.x.assign(static_cast<std::size_t>(n), xStart);
    s.U = Zeros(m, n);
    s.V = Zeros(n, n);
    s.W.assign(static_cast<std::size_t>(n), 0.0);
    s.Wout.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<double> work(static_cast<std::size_t>(std::max(m, n)) + 1);
    s.c = c;
    const int nm = m;
    s.result = SvdLeastSquares(a.data.data(), b.data(), s.x.data(), s.U.data.data(), s.V.data.data(), s.W.data(),
                               s.Wout.data(), work.data(), &nm, &m, &n, &cut, &vthr, &limit, &s.c, &s.rank);
    return s;
}

std::vector<double> Product(const Matrix& a, const std::vector<double>& x)
{
    std::vector<double> y(static_cast<std::size_t>(a.rows), 0.0);
    for (int j = 0; j < a.cols; ++j)
        for (int i = 0; i < a.rows; ++i)
            y[i] += a(i, j) * x[j];
    return y;
}

// The damped solution sum_{k < rank} (u_k^T b) / (w_k + c / w_k) v_k, from LAPACK's decomposition.
std::vector<double> DampedFromLapack(const Matrix& a, const std::vector<double>& b, double c, int rank)
{
    const LapackSvd svd = LapackDecompose(a);
    std::vector<double> x(static_cast<std::size_t>(a.cols), 0.0);
    for (int k = 0; k < rank; ++k) {
        double s = 0.0;
        for (int i = 0; i < a.rows; ++i)
            s += svd.U(i, k) * b[i];
        s /= svd.s[k] + c / svd.s[k];
        for (int j = 0; j < a.cols; ++j)
            x[j] += s * svd.V(j, k);
    }
    return x;
}

void ExpectVectorNear(const std::vector<double>& got, const std::vector<double>& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    double scale = 0.0;
    for (double v : want)
        scale = std::max(scale, std::fabs(v));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * std::max(scale, 1.0)) << "entry " << i;
}

TEST(SvdLeastSquares, WellConditionedProblemsMatchLapack)
{
    const struct
    {
        int rows;
        int cols;
    } shapes[] = {{30, 4}, {12, 12}, {50, 7}, {5, 1}};
    unsigned seed = 100;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.cols));
        const Matrix a = WithSingularValues(shape.rows, shape.cols, std::vector<double>(shape.cols, 1.0), seed) ;
        Matrix graded = a;
        for (int j = 0; j < a.cols; ++j)
            for (int i = 0; i < a.rows; ++i)
                graded(i, j) *= 1.0 + j;  // condition about cols
        const Matrix rb = Random(shape.rows, 1, seed + 7);
        const std::vector<double> b = rb.data;
        int rank = 0;
        const std::vector<double> ref = LapackLeastSquares(graded, b, -1.0, &rank);
        const Solution s = Solve(graded, b);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.rank, shape.cols);
        EXPECT_EQ(s.c, 1e-20);
        ExpectVectorNear(s.x, ref, 1e-12);
        seed += 10;
    }
}

TEST(SvdLeastSquares, SortedValuesWithTheirVectors)
{
    const Matrix a = WithSingularValues(9, 5, {0.5, 7.0, 2.0, 7.0, 1e-3}, 5);
    const Solution s = Solve(a, Random(9, 1, 6).data);
    ASSERT_EQ(s.result, 0);
    const std::vector<double> expected = {7.0, 7.0, 2.0, 0.5, 1e-3};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(s.Wout[k], expected[k], 1e-13 * 7.0);
        EXPECT_EQ(s.W[k], s.Wout[k] + s.c / s.Wout[k]);
    }
    // U diag(Wout) V^T still gives A: every column moved with its own value.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 5; ++j) {
            double v = 0.0;
            for (int k = 0; k < 5; ++k)
                v += s.U(i, k) * s.Wout[k] * s.V(j, k);
            EXPECT_NEAR(v, a(i, j), 1e-13 * 7.0);
        }
}

TEST(SvdLeastSquares, SingleColumn)
{
    Matrix a = Zeros(4, 1);
    const double col[4] = {1.0, -2.0, 0.5, 3.0};
    for (int i = 0; i < 4; ++i)
        a(i, 0) = col[i];
    const std::vector<double> b = {2.0, -3.0, 1.0, 7.0};
    const Solution s = Solve(a, b);
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.rank, 1);
    const double w = std::sqrt(1.0 + 4.0 + 0.25 + 9.0);
    EXPECT_NEAR(s.Wout[0], w, 1e-15 * w);
    const double atb = 2.0 + 6.0 + 0.5 + 21.0;
    EXPECT_NEAR(s.x[0], atb / (w * w), 1e-15);
}

TEST(SvdLeastSquares, CutOffChoosesTheRank)
{
    const Matrix a = WithSingularValues(8, 4, {10.0, 1.0, 0.1, 0.01}, 9);
    const std::vector<double> b = Random(8, 1, 10).data;
    const struct
    {
        double cut;
        int rank;
    } cases[] = {{0.0, 4}, {0.0005, 4}, {0.002, 3}, {0.009, 3}, {0.05, 2}, {0.2, 1}, {0.999, 1}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.cut);
        const Solution s = Solve(a, b, cs.cut);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.rank, cs.rank);
        ExpectVectorNear(s.x, DampedFromLapack(a, b, 1e-20, cs.rank), 1e-12);
    }
}

TEST(SvdLeastSquares, CutOffOfOneOrMoreKeepsNothing)
{
    const Matrix a = Random(6, 3, 12);
    for (double cut : {1.0, 2.5}) {
        SCOPED_TRACE(cut);
        const Solution s = Solve(a, Random(6, 1, 13).data, cut, 0.0, 1e20, 1e-20, 5.0);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.rank, 0);
        EXPECT_EQ(s.c, 1e-20);
        EXPECT_EQ(s.x, std::vector<double>(3, 0.0));
    }
}

TEST(SvdLeastSquares, VarianceLimitDoublesTheDamping)
{
    Matrix a = Zeros(2, 2);
    a(0, 0) = 1.0;
    a(1, 1) = 1e-12;
    const std::vector<double> b = {1.0, 1.0};
    const Solution s = Solve(a, b, 0.0, 0.0, 1e10, 1e-20);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.rank, 2);
    EXPECT_EQ(s.c, 1e-20 * 1024.0);
    EXPECT_NEAR(s.c, 1.024e-17, 1e-30);
    // The second variance factor is then within the limit, and was not one doubling earlier.
    const double damped = 1e-12 + s.c / 1e-12;
    EXPECT_LE(1.0 / (damped * damped), 1e10);
    const double before = 1e-12 + 0.5 * s.c / 1e-12;
    EXPECT_GT(1.0 / (before * before), 1e10);
    EXPECT_NEAR(s.x[0], 1.0 / (1.0 + s.c), 1e-15);
    EXPECT_NEAR(s.x[1], 1.0 / damped, 1e-12 / damped);

    // With the defaults the damping never moves.
    EXPECT_EQ(Solve(a, b).c, 1e-20);
}

TEST(SvdLeastSquares, DampingThatCanNeverSatisfyTheLimitEnds)
{
    Matrix a = Zeros(2, 2);
    a(0, 0) = 1.0;
    a(1, 1) = 1e-12;
    const std::vector<double> b = {1.0, 1.0};
    EXPECT_EQ(Solve(a, b, 0.0, 0.0, -1.0, 1e-20).result, 0);  // negative limit
    EXPECT_EQ(Solve(a, b, 0.0, 0.0, 1e10, 0.0).result, 0);    // no damping to double
}

TEST(SvdLeastSquares, VThresholdClearsSmallEntriesOfTheKeptColumns)
{
    const Matrix a = WithSingularValues(7, 4, {4.0, 3.0, 2.0, 1.0}, 21);
    const std::vector<double> b = Random(7, 1, 22).data;
    const Solution s = Solve(a, b, 0.3, 0.4);
    ASSERT_EQ(s.rank, 3);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(s.V(j, k) == 0.0 || std::fabs(s.V(j, k)) >= 0.4);
    // The solution is formed from the cleared V.
    std::vector<double> x(4, 0.0);
    for (int k = 0; k < 3; ++k) {
        double t = 0.0;
        for (int i = 0; i < 7; ++i)
            t += s.U(i, k) * b[i];
        t /= s.W[k];
        for (int j = 0; j < 4; ++j)
            x[j] += t * s.V(j, k);
    }
    ExpectVectorNear(s.x, x, 1e-14);
}

TEST(SvdLeastSquares, ExactZeroValueIsLeftOutOfTheRank)
{
    Matrix a = Random(6, 3, 31);
    for (int i = 0; i < 6; ++i)
        a(i, 1) = 0.0;
    const std::vector<double> b = Random(6, 1, 32).data;
    const Solution s = Solve(a, b);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.rank, 2);
    EXPECT_EQ(s.Wout[2], 0.0);
    EXPECT_EQ(s.x[1], 0.0);
    int rank = 0;
    ExpectVectorNear(s.x, LapackLeastSquares(a, b, 1e-12, &rank), 1e-12);
}

TEST(SvdLeastSquares, EqualValuesKeepTheirVectors)
{
    Matrix a = Zeros(3, 3);
    for (int i = 0; i < 3; ++i)
        a(i, i) = 2.0;
    const std::vector<double> b = {2.0, 4.0, 6.0};
    const Solution s = Solve(a, b);
    EXPECT_EQ(s.rank, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.Wout[k], 2.0);
    ExpectVectorNear(s.x, {1.0, 2.0, 3.0}, 1e-15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0.0;
            for (int k = 0; k < 3; ++k)
                v += s.U(i, k) * s.Wout[k] * s.V(j, k);
            EXPECT_NEAR(v, a(i, j), 1e-15);
        }
}

TEST(SvdLeastSquares, DuplicatedColumn)
{
    Matrix a = Random(12, 4, 41);
    for (int i = 0; i < 12; ++i)
        a(i, 3) = a(i, 1);
    // Consistent data: the coefficient of the repeated column is shared equally.
    const std::vector<double> b = Product(a, {1.0, 2.0, -1.0, 2.0});
    const Solution s = Solve(a, b);
    EXPECT_EQ(s.result, 0);
    ExpectVectorNear(s.x, {1.0, 2.0, -1.0, 2.0}, 1e-9);
    ExpectVectorNear(s.x, DampedFromLapack(a, b, 1e-20, 3), 1e-9);

    // Noisy data with a cut-off that drops the rounding-level value: the minimum-norm solution.
    std::vector<double> noisy = b;
    std::mt19937 rng(43);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (double& v : noisy)
        v += noise(rng);
    const Solution cut = Solve(a, noisy, 1e-10);
    EXPECT_EQ(cut.rank, 3);
    int rank = 0;
    ExpectVectorNear(cut.x, LapackLeastSquares(a, noisy, 1e-10, &rank), 1e-12);
    EXPECT_EQ(rank, 3);
    EXPECT_NEAR(cut.x[1], cut.x[3], 1e-12);
}

TEST(SvdLeastSquares, WideSystemsGiveTheMinimumNormSolution)
{
    // Fewer points than parameters: the columns of U that belong to the extra zero values must not
    // reach x.
    for (unsigned seed : {51u, 52u, 53u}) {
        const Matrix a = Random(2, 4, seed);
        const std::vector<double> b = {0.7, -1.3};
        const Solution s = Solve(a, b);
        EXPECT_EQ(s.result, 0);
        // The extra zero values come out of the sweeps at rounding level (or exactly 0).
        ASSERT_GE(s.rank, 2);
        for (int k = 2; k < 4; ++k)
            EXPECT_LE(s.Wout[k], 1e-15 * s.Wout[0]);
        int rank = 0;
        ExpectVectorNear(s.x, LapackLeastSquares(a, b, -1.0, &rank), 1e-12);
        ExpectVectorNear(Product(a, s.x), b, 1e-13);
    }
}

TEST(SvdLeastSquares, BadlyScaledColumns)
{
    Matrix a = Random(25, 4, 61);
    const double scale[4] = {1e-6, 1.0, 1e5, 1e-2};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 25; ++i)
            a(i, j) *= scale[j];
    const std::vector<double> xTrue = {3e6, -2.0, 4e-5, 70.0};
    const std::vector<double> b = Product(a, xTrue);
    const Solution s = Solve(a, b);
    EXPECT_EQ(s.rank, 4);
    // The condition number is about 1e11: each parameter to cond * eps; the misfit is that of a
    // normwise backward-stable solution, ||A|| ||x|| eps, as LAPACK's.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(s.x[j], xTrue[j], 1e-5 * std::fabs(xTrue[j]));
    int rank = 0;
    const std::vector<double> ref = LapackLeastSquares(a, b, -1.0, &rank);
    auto misfit = [&](const std::vector<double>& x) {
        const std::vector<double> fit = Product(a, x);
        double s2 = 0.0;
        for (int i = 0; i < 25; ++i)
            s2 += (fit[i] - b[i]) * (fit[i] - b[i]);
        return std::sqrt(s2);
    };
    double xNorm = 0.0;
    for (double v : s.x)
        xNorm += v * v;
    EXPECT_LE(misfit(s.x), 1e-14 * FrobeniusNorm(a) * std::sqrt(xNorm));
    EXPECT_LE(misfit(ref), 1e-14 * FrobeniusNorm(a) * std::sqrt(xNorm));
}

TEST(SvdLeastSquares, ZeroMatrixIsRefused)
{
    const Solution s = Solve(Zeros(5, 3), {1.0, 2.0, 3.0, 4.0, 5.0}, 0.0, 0.0, 1e20, 1e-20, 9.0);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.rank, 0);
    EXPECT_EQ(s.x, std::vector<double>(3, 9.0));
    EXPECT_EQ(s.c, 1e-20);

    const Solution none = Solve(Zeros(0, 2), {}, 0.0, 0.0, 1e20, 1e-20, 4.0);
    EXPECT_EQ(none.result, 1);
    EXPECT_EQ(none.rank, 0);
    EXPECT_EQ(none.x, std::vector<double>(2, 4.0));
}

}  // namespace
