#include "SolveL1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

struct L1Result
{
    int ok = 0;
    std::vector<double> x;
    std::vector<double> fitted;
    double rms = -1.0;
    double maxres = -1.0;
    std::vector<double> errors;
    CL1Settings settings;
    std::string text;
};

L1Result Solve(int m, int n, const std::vector<double>& A, const std::vector<double>& b)
{
    L1Result res;
    res.x.assign(n, -7.0);
    res.fitted.assign(std::max(m, 1), -7.0);
    res.errors.assign(n, -7.0);
    char text[kL1TextSize];
    text[0] = '\0';
    res.ok = SolveL1(m, n, A.data(), b.data(), res.x.data(), &res.settings, res.fitted.data(), &res.rms,
                     &res.maxres, res.errors.data(), text);
    res.text = text;
    return res;
}

double L1Sum(int m, int n, const std::vector<double>& A, const std::vector<double>& b,
             const std::vector<double>& x)
{
    double s = 0.0;
    for (int i = 0; i < m; ++i) {
        double r = -b[i];
        for (int c = 0; c < n; ++c)
            r += A[i * n + c] * x[c];
        s += std::fabs(r);
    }
    return s;
}

// Solves the square system of the chosen rows by Gaussian elimination with partial pivoting;
// false when it is (numerically) singular.
bool SolveRows(int n, const std::vector<double>& A, const std::vector<double>& b, const std::vector<int>& rows,
               std::vector<double>& x)
{
    std::vector<double> M(n * (n + 1));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            M[r * (n + 1) + c] = A[rows[r] * n + c];
        M[r * (n + 1) + n] = b[rows[r]];
    }
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(M[r * (n + 1) + c]) > std::fabs(M[piv * (n + 1) + c]))
                piv = r;
        if (std::fabs(M[piv * (n + 1) + c]) < 1e-9)
            return false;
        for (int k = 0; k <= n; ++k)
            std::swap(M[c * (n + 1) + k], M[piv * (n + 1) + k]);
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = M[r * (n + 1) + c] / M[c * (n + 1) + c];
            for (int k = c; k <= n; ++k)
                M[r * (n + 1) + k] -= f * M[c * (n + 1) + k];
        }
    }
    x.assign(n, 0.0);
    for (int c = 0; c < n; ++c)
        x[c] = M[c * (n + 1) + n] / M[c * (n + 1) + c];
    return true;
}

// Brute force for a full-rank problem: an L1 optimum passes through n linearly independent rows,
// so the best of all n-row interpolants is optimal. count = how many distinct optimal x there are.
struct BruteForce
{
    double sum = std::numeric_limits<double>::infinity();
    std::vector<double> x;
    int distinctOptima = 0;
};

BruteForce BruteForceL1(int m, int n, const std::vector<double>& A, const std::vector<double>& b)
{
    BruteForce best;
    std::vector<std::vector<double>> optima;
    std::vector<int> rows(n);
    for (int i = 0; i < n; ++i)
        rows[i] = i;
    const double scale = 1.0 + std::fabs(*std::max_element(b.begin(), b.end(),
                                                           [](double p, double q) { return std::fabs(p) < std::fabs(q); }));
    for (;;) {
        std::vector<double> x;
        if (SolveRows(n, A, b, rows, x)) {
            const double s = L1Sum(m, n, A, b, x);
            if (s < best.sum - 1e-9 * scale) {
                best.sum = s;
                best.x = x;
                optima.assign(1, x);
            } else if (s <= best.sum + 1e-9 * scale) {
                bool known = false;
                for (const auto& o : optima) {
                    double diff = 0.0;
                    for (int c = 0; c < n; ++c)
                        diff = std::max(diff, std::fabs(o[c] - x[c]));
                    if (diff < 1e-7)
                        known = true;
                }
                if (!known)
                    optima.push_back(x);
                best.sum = std::min(best.sum, s);
            }
        }
        int i = n - 1;
        while (i >= 0 && rows[i] == m - n + i)
            --i;
        if (i < 0)
            break;
        ++rows[i];
        for (int j = i + 1; j < n; ++j)
            rows[j] = rows[j - 1] + 1;
    }
    best.distinctOptima = static_cast<int>(optima.size());
    return best;
}

std::vector<double> LineRows(const std::vector<double>& t)
{
    std::vector<double> A;
    for (double v : t) {
        A.push_back(v);
        A.push_back(1.0);
    }
    return A;
}

void CheckAgainstBruteForce(int m, int n, const std::vector<double>& A, const std::vector<double>& b,
                            const char* what)
{
    SCOPED_TRACE(what);
    const BruteForce bf = BruteForceL1(m, n, A, b);
    const L1Result res = Solve(m, n, A, b);
    ASSERT_EQ(res.ok, 1);
    EXPECT_NE(res.settings.status, kL1Premature) << res.text;
    const double scale = 1.0 + bf.sum;
    EXPECT_NEAR(res.settings.sum, bf.sum, 1e-12 * scale);
    EXPECT_NEAR(L1Sum(m, n, A, b, res.x), bf.sum, 1e-12 * scale);
    EXPECT_EQ(res.settings.rank, n);
    if (res.settings.status == kL1Unique) {
        EXPECT_EQ(bf.distinctOptima, 1);
        for (int c = 0; c < n; ++c)
            EXPECT_NEAR(res.x[c], bf.x[c], 1e-10 * (1.0 + std::fabs(bf.x[c])));
    }
    if (bf.distinctOptima > 1) {
        EXPECT_EQ(res.settings.status, kL1NotUnique);
    }
}

TEST(SolveL1, TwoPointsAreFittedExactlyAndUniquely)
{
    const std::vector<double> A = LineRows({1.0, 3.0});
    const std::vector<double> b = {2.0, 8.0};
    const L1Result res = Solve(2, 2, A, b);
    ASSERT_EQ(res.ok, 1);
    EXPECT_NEAR(res.x[0], 3.0, 1e-14);
    EXPECT_NEAR(res.x[1], -1.0, 1e-14);
    EXPECT_EQ(res.settings.status, kL1Unique);
    EXPECT_EQ(res.settings.rank, 2);
    EXPECT_EQ(res.text, "L1: THE SOLUTION VECTOR IS UNIQUE. RANK=2 ITERATIONS=" +
                            std::to_string(res.settings.iterations));
    EXPECT_NEAR(res.fitted[0], b[0], 1e-14);
    EXPECT_NEAR(res.fitted[1], b[1], 1e-14);
    EXPECT_EQ(res.rms, 0.0);
    EXPECT_EQ(res.maxres, 0.0);
    EXPECT_EQ(res.errors, std::vector<double>(2, 0.0));
}

TEST(SolveL1, AllAbscissaeEqualGiveRankOneAndAMedian)
{
    for (double t : {5.0, 0.25}) {
        SCOPED_TRACE(t);
        const std::vector<double> A = LineRows({t, t, t, t, t});
        const std::vector<double> b = {1.0, 9.0, 4.0, -3.0, 7.0};
        const L1Result res = Solve(5, 2, A, b);
        ASSERT_EQ(res.ok, 1);
        EXPECT_EQ(res.settings.rank, 1);
        EXPECT_EQ(res.settings.status, kL1NotUnique);
        EXPECT_EQ(res.text, "L1: THE SOLUTION VECTOR IS MOST PROBABLY NOT UNIQUE. RANK=1 ITERATIONS=" +
                                std::to_string(res.settings.iterations));
        // One variable is used: the slope when |t| >= 1, else the offset.
        EXPECT_EQ(res.x[std::fabs(t) >= 1.0 ? 1 : 0], 0.0);
        for (double f : res.fitted)
            EXPECT_NEAR(f, 4.0, 1e-13);
        EXPECT_NEAR(res.settings.sum, 3.0 + 5.0 + 0.0 + 7.0 + 3.0, 1e-12);
    }
}

TEST(SolveL1, OneOutlierInsideTheRangeCarriesTheWholeSum)
{
    const std::vector<double> A = LineRows({0.0, 1.0, 4.0, 2.0});
    const std::vector<double> b = {1.0, 3.0, 9.0, 100.0};  // y = 2t + 1, then a gross outlier
    const L1Result res = Solve(4, 2, A, b);
    ASSERT_EQ(res.ok, 1);
    EXPECT_NEAR(res.x[0], 2.0, 1e-13);
    EXPECT_NEAR(res.x[1], 1.0, 1e-13);
    EXPECT_NEAR(res.settings.sum, 95.0, 1e-12);
    EXPECT_NEAR(res.fitted[3], 5.0, 1e-12);
    EXPECT_NEAR(res.maxres, 95.0, 1e-12);
    EXPECT_NEAR(res.rms, std::sqrt(95.0 * 95.0 / 4.0), 1e-12);
}

TEST(SolveL1, ManyOptimaAreReportedAsNotUnique)
{
    const L1Result res = Solve(4, 2, LineRows({0.0, 1.0, 0.0, 1.0}), {0.0, 0.0, 1.0, 1.0});
    ASSERT_EQ(res.ok, 1);
    EXPECT_NEAR(res.settings.sum, 2.0, 1e-14);
    EXPECT_EQ(res.settings.status, kL1NotUnique);
}

TEST(SolveL1, SingleOptimumIsReportedAsUnique)
{
    const L1Result res = Solve(4, 2, LineRows({0.0, 1.0, 2.0, 3.0}), {0.0, 0.0, 1.0, 1.0});
    ASSERT_EQ(res.ok, 1);
    EXPECT_NEAR(res.settings.sum, 2.0 / 3.0, 1e-14);
    EXPECT_NEAR(res.x[0], 1.0 / 3.0, 1e-14);
    EXPECT_NEAR(res.x[1], 0.0, 1e-14);
    EXPECT_EQ(res.settings.status, kL1Unique);
}

TEST(SolveL1, ZeroMatrixGivesRankZero)
{
    const std::vector<double> b = {1.0, -2.0, 3.0};
    const L1Result res = Solve(3, 2, std::vector<double>(6, 0.0), b);
    ASSERT_EQ(res.ok, 1);
    EXPECT_EQ(res.settings.rank, 0);
    EXPECT_EQ(res.settings.status, kL1NotUnique);
    EXPECT_EQ(res.x, std::vector<double>(2, 0.0));
    EXPECT_EQ(res.fitted, std::vector<double>(3, 0.0));  // every residual is -b
    EXPECT_DOUBLE_EQ(res.settings.sum, 6.0);
}

TEST(SolveL1, NoRowsGiveDefinedStatistics)
{
    const L1Result res = Solve(0, 2, {}, {});
    ASSERT_EQ(res.ok, 1);
    EXPECT_EQ(res.rms, 0.0);
    EXPECT_EQ(res.maxres, 0.0);
    EXPECT_EQ(res.x, std::vector<double>(2, 0.0));
    EXPECT_EQ(res.settings.rank, 0);
}

TEST(SolveL1, FewerRowsThanVariables)
{
    const L1Result res = Solve(1, 2, LineRows({2.0}), {5.0});
    ASSERT_EQ(res.ok, 1);
    EXPECT_EQ(res.settings.rank, 1);
    EXPECT_EQ(res.settings.status, kL1NotUnique);
    EXPECT_NEAR(res.fitted[0], 5.0, 1e-14);
}

TEST(SolveL1, MatrixIsLeftUnchangedAndNullOutputsAreSkipped)
{
    const std::vector<double> A = LineRows({0.0, 1.0, 2.0, 3.0, 4.0});
    const std::vector<double> copy = A;
    const std::vector<double> b = {0.1, 1.3, 1.9, 3.2, 3.9};
    double x[2] = {0.0, 0.0};
    ASSERT_EQ(SolveL1(5, 2, A.data(), b.data(), x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(A, copy);
    const L1Result res = Solve(5, 2, A, b);
    EXPECT_EQ(x[0], res.x[0]);
    EXPECT_EQ(x[1], res.x[1]);
}

TEST(SolveL1, AbandonedByTheCallback)
{
    // The first basic rows (the ends) are outliers, so the optimum needs exchanges.
    const std::vector<double> A = LineRows({0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0});
    const std::vector<double> b = {5.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 4.0};
    ASSERT_GT(Solve(10, 2, A, b).settings.iterations, 2) << "the data must need a basis exchange";
    CL1Settings settings;
    settings.callback = [] { return 1; };
    double x[2] = {-1.0, -1.0};
    char text[kL1TextSize];
    ASSERT_EQ(SolveL1(10, 2, A.data(), b.data(), x, &settings, nullptr, nullptr, nullptr, nullptr, text), 1);
    EXPECT_EQ(settings.status, kL1Premature);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_STREQ(text, "L1: PREMATURE TERMINATION OF THE CALCULATION DUE TO VERY ILL-CONDITIONING OF MATRIX");
}

TEST(SolveL1, ExactlyCollinearAndRepeatedPointsEnd)
{
    // Degenerate data of synthetic surveys: every fix on one line, many repeated.
    std::vector<double> t;
    std::vector<double> b;
    for (int i = 0; i < 400; ++i) {
        const double ti = static_cast<double>(i % 37);
        t.push_back(ti);
        b.push_back(-2.5 * ti + 1000.0);
    }
    const L1Result res = Solve(400, 2, LineRows(t), b);
    ASSERT_EQ(res.ok, 1);
    EXPECT_NEAR(res.x[0], -2.5, 1e-12);
    EXPECT_NEAR(res.x[1], 1000.0, 1e-10);
    EXPECT_NEAR(res.settings.sum, 0.0, 1e-9);

    // A constant track (a sensor standing still) is collinear too.
    const L1Result still = Solve(50, 2, LineRows(std::vector<double>(50, 3.0)), std::vector<double>(50, 7.0));
    ASSERT_EQ(still.ok, 1);
    for (double f : still.fitted)
        EXPECT_NEAR(f, 7.0, 1e-13);
}

TEST(SolveL1, RandomLinesAgainstBruteForce)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> uni(-10.0, 10.0);
    std::exponential_distribution<double> noise(0.5);
    for (int trial = 0; trial < 200; ++trial) {
        const int m = 3 + trial % 13;
        std::vector<double> t(m);
        std::vector<double> b(m);
        const double slope = uni(rng);
        const double offset = uni(rng) * 100.0;
        for (int i = 0; i < m; ++i) {
            t[i] = uni(rng) * 50.0;
            b[i] = slope * t[i] + offset + (rng() % 2 ? 1.0 : -1.0) * noise(rng);
        }
        CheckAgainstBruteForce(m, 2, LineRows(t), b, ("random trial " + std::to_string(trial)).c_str());
    }
}

TEST(SolveL1, IntegerGridWithTiesAgainstBruteForce)
{
    std::mt19937 rng(777);
    for (int trial = 0; trial < 300; ++trial) {
        const int m = 3 + trial % 10;
        std::vector<double> t(m);
        std::vector<double> b(m);
        bool distinct = false;
        for (int i = 0; i < m; ++i) {
            t[i] = static_cast<double>(rng() % 5);
            b[i] = static_cast<double>(rng() % 5);
            distinct = distinct || t[i] != t[0];
        }
        if (!distinct)
            continue;
        CheckAgainstBruteForce(m, 2, LineRows(t), b, ("grid trial " + std::to_string(trial)).c_str());
    }
}

TEST(SolveL1, ThreeVariablesAgainstBruteForce)
{
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> uni(-5.0, 5.0);
    for (int trial = 0; trial < 150; ++trial) {
        const int m = 4 + trial % 9;
        const bool grid = trial % 2 == 1;
        std::vector<double> A(3 * m);
        std::vector<double> b(m);
        for (int i = 0; i < m; ++i) {
            for (int c = 0; c < 3; ++c)
                A[i * 3 + c] = grid ? static_cast<double>(rng() % 4) - 1.0 : uni(rng);
            b[i] = grid ? static_cast<double>(rng() % 4) : uni(rng);
        }
        // Only full-rank designs: the brute force assumes an optimum through three rows.
        std::vector<int> rows(3);
        bool fullRank = false;
        for (int i = 0; i < m && !fullRank; ++i)
            for (int j = i + 1; j < m && !fullRank; ++j)
                for (int l = j + 1; l < m && !fullRank; ++l) {
                    std::vector<double> x;
                    fullRank = SolveRows(3, A, b, {i, j, l}, x);
                }
        if (!fullRank)
            continue;
        CheckAgainstBruteForce(m, 3, A, b, ("n=3 trial " + std::to_string(trial)).c_str());
    }
}

TEST(SolvePackedTriangular, BothModesOnAPackedFactor)
{
    // M = [[2, 1, -1], [0, 3, 4], [0, 0, 5]]: row t holds columns t..k-1 and one spare slot.
    const double M[9] = {2.0, 1.0, -1.0, 99.0, 3.0, 4.0, 99.0, 5.0, 99.0};
    const double rhs[3] = {1.0, 2.0, 3.0};
    double out[3];
    SolvePackedTriangular(1, 3, M, rhs, out);
    EXPECT_NEAR(2.0 * out[0] + out[1] - out[2], 1.0, 1e-15);
    EXPECT_NEAR(3.0 * out[1] + 4.0 * out[2], 2.0, 1e-15);
    EXPECT_NEAR(5.0 * out[2], 3.0, 1e-15);
    SolvePackedTriangular(2, 3, M, rhs, out);
    EXPECT_NEAR(2.0 * out[0], 1.0, 1e-15);
    EXPECT_NEAR(out[0] + 3.0 * out[1], 2.0, 1e-15);
    EXPECT_NEAR(-out[0] + 4.0 * out[1] + 5.0 * out[2], 3.0, 1e-15);
}

}  // namespace

namespace
{

TEST(SolveL1, LargeSurveyLineIsOptimalAndEndsNormally)
{
    // A long noisy track: the sum is convex, so no small step in any direction may lower it.
    std::mt19937 rng(99);
    std::normal_distribution<double> noise(0.0, 2.0);
    const int m = 5000;
    std::vector<double> t(m);
    std::vector<double> b(m);
    for (int i = 0; i < m; ++i) {
        t[i] = 0.1 * i;
        b[i] = 3.0 * t[i] + 250000.0 + noise(rng) + (i % 97 == 0 ? 500.0 : 0.0);
    }
    const std::vector<double> A = LineRows(t);
    const L1Result res = Solve(m, 2, A, b);
    ASSERT_EQ(res.ok, 1);
    ASSERT_NE(res.settings.status, kL1Premature);
    const double f0 = L1Sum(m, 2, A, b, res.x);
    EXPECT_NEAR(res.settings.sum, f0, 1e-9 * f0);
    for (double step : {1e-3, 1e-6}) {
        for (int dir = 0; dir < 8; ++dir) {
            const double angle = dir * 0.7853981633974483;
            std::vector<double> x = res.x;
            x[0] += step * std::cos(angle) / 500.0;  // slope steps scaled to the track length
            x[1] += step * std::sin(angle);
            EXPECT_GE(L1Sum(m, 2, A, b, x), f0 - 1e-9 * f0) << "step " << step << " direction " << dir;
        }
    }
}

TEST(SolveL1, LongerRandomLinesAgainstBruteForce)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (int trial = 0; trial < 6; ++trial) {
        const int m = 40 + 4 * trial;
        std::vector<double> t(m);
        std::vector<double> b(m);
        for (int i = 0; i < m; ++i) {
            t[i] = 1000.0 * uni(rng);
            b[i] = 0.5 * t[i] + (uni(rng) < 0.2 ? 300.0 * uni(rng) : uni(rng));
        }
        CheckAgainstBruteForce(m, 2, LineRows(t), b, ("long trial " + std::to_string(trial)).c_str());
    }
}

}  // namespace

namespace
{

TEST(SolveL1, NotANumberInTheDataEnds)
{
    std::vector<double> b = {1.0, 2.0, std::numeric_limits<double>::quiet_NaN(), 4.0, 5.0};
    const L1Result res = Solve(5, 2, LineRows({0.0, 1.0, 2.0, 3.0, 4.0}), b);
    EXPECT_EQ(res.ok, 1);
    std::vector<double> t = {0.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 3.0, 4.0};
    EXPECT_EQ(Solve(5, 2, LineRows(t), {1.0, 2.0, 3.0, 4.0, 5.0}).ok, 1);
}

}  // namespace
