#include "SVD.h"

#include "DenseMatrix_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace densetest;

std::vector<double> LapackSingularValues(const Matrix& a)
{
    const LapackSvd svd = LapackDecompose(a);
    EXPECT_EQ(svd.s.size(), static_cast<std::size_t>(std::min(a.rows, a.cols)));
    return svd.s;  // descending
}

struct Decomposition
{
    std::vector<double> W;
    Matrix U;
    Matrix V;
    int ierr = -1;
};

// Runs SVD with a leading dimension ld >= rows; the padding rows of A hold NaN, which must never be
// read.
Decomposition Decompose(const Matrix& a, int ld, int matu = 1, int matv = 1)
{
    const int m = a.rows;
    const int n = a.cols;
    std::vector<double> padded(static_cast<std::size_t>(ld) * n, std::numeric_limits<double>::quiet_NaN());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            padded[static_cast<std::size_t>(i + j * ld)] = a(i, j);
    const std::vector<double> before = padded;
    std::vector<double> u(static_cast<std::size_t>(ld) * n, 0.0);
    std::vector<double> rv1(static_cast<std::size_t>(n));
    Decomposition d;
    d.W.assign(static_cast<std::size_t>(n), -1.0);
    d.V = Zeros(n, n);
    EXPECT_EQ(SVD(&ld, &m, &n, padded.data(), d.W.data(), &matu, u.data(), &matv, d.V.data.data(), &d.ierr,
                  rv1.data()),
              0);
    // A is only read.
    for (std::size_t i = 0; i < padded.size(); ++i)
        if (!std::isnan(before[i])) {
            EXPECT_EQ(padded[i], before[i]);
        }
    d.U = Zeros(m, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            d.U(i, j) = u[static_cast<std::size_t>(i + j * ld)];
    return d;
}

void CheckDecomposition(const Matrix& a, const std::string& what, int extraRows = 0)
{
    SCOPED_TRACE(what);
    const int m = a.rows;
    const int n = a.cols;
    const Decomposition d = Decompose(a, m + extraRows);
    EXPECT_EQ(d.ierr, 0);
    const double normA = FrobeniusNorm(a);
    const double wmax = n > 0 ? *std::max_element(d.W.begin(), d.W.end()) : 0.0;

    // Singular values: non-negative, and equal to LAPACK's (its min(m, n) values, the rest 0).
    std::vector<double> w = d.W;
    for (double v : w)
        EXPECT_GE(v, 0.0);
    std::sort(w.begin(), w.end(), std::greater<double>());
    std::vector<double> ref = LapackSingularValues(a);
    ref.resize(static_cast<std::size_t>(n), 0.0);
    // Absolute accuracy eps ||A|| is what the negligibility test gives; values within two orders of
    // the largest therefore agree to 1e-13 of their own size.
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(w[k], ref[k], 1e-13 * std::max(ref[0], std::numeric_limits<double>::min())) << "value " << k;
        if (ref[k] >= 1e-2 * ref[0]) {
            EXPECT_NEAR(w[k], ref[k], 1e-13 * ref[k]) << "value " << k;
        }
    }

    // A = U diag(W) V^T.
    double residual = 0.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += d.U(i, k) * d.W[k] * d.V(j, k);
            residual += (s - a(i, j)) * (s - a(i, j));
        }
    EXPECT_LE(std::sqrt(residual), 1e-13 * normA);

    // V is orthogonal; the columns of U that belong to non-zero values are orthonormal (all of
    // them when m >= n).
    for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q) {
            double vv = 0.0;
            double uu = 0.0;
            for (int j = 0; j < n; ++j)
                vv += d.V(j, p) * d.V(j, q);
            for (int i = 0; i < m; ++i)
                uu += d.U(i, p) * d.U(i, q);
            EXPECT_NEAR(vv, p == q ? 1.0 : 0.0, 1e-13) << "V columns " << p << ", " << q;
            const bool inRange = m >= n || (d.W[p] > 1e-13 * wmax && d.W[q] > 1e-13 * wmax);
            if (inRange) {
                EXPECT_NEAR(uu, p == q ? 1.0 : 0.0, 1e-13) << "U columns " << p << ", " << q;
            }
        }
}

TEST(SVD, TallSquareAndWideRandomMatrices)
{
    const struct
    {
        int rows;
        int cols;
    } shapes[] = {{30, 4}, {8, 8}, {1, 1}, {5, 1}, {1, 5}, {2, 4}, {3, 7}, {12, 11}, {40, 17}};
    unsigned seed = 1;
    for (const auto& s : shapes)
        CheckDecomposition(Random(s.rows, s.cols, seed++), std::to_string(s.rows) + "x" + std::to_string(s.cols));
}

TEST(SVD, LeadingDimensionLargerThanTheRows)
{
    CheckDecomposition(Random(7, 4, 77), "7x4 in 10 rows", 3);
    CheckDecomposition(Random(3, 5, 78), "3x5 in 4 rows", 1);
}

TEST(SVD, BadlyScaledColumns)
{
    Matrix a = Random(20, 5, 31);
    const double scales[5] = {1e-8, 1.0, 1e6, 1e-3, 1e8};
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 20; ++i)
            a(i, j) *= scales[j];
    CheckDecomposition(a, "column scales 1e-8 .. 1e8");
}

TEST(SVD, RepeatedAndZeroSingularValues)
{
    CheckDecomposition(WithSingularValues(9, 5, {3.0, 3.0, 3.0, 1.0, 1.0}, 11), "repeated 3, 3, 3, 1, 1");
    CheckDecomposition(WithSingularValues(6, 6, {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, 12), "all equal");
    CheckDecomposition(WithSingularValues(8, 5, {5.0, 2.0, 0.0, 0.0, 0.0}, 13), "three zero values");
    Matrix identity = Zeros(4, 4);
    for (int i = 0; i < 4; ++i)
        identity(i, i) = 1.0;
    CheckDecomposition(identity, "identity");

    Matrix dup = Random(10, 4, 14);
    for (int i = 0; i < 10; ++i)
        dup(i, 3) = dup(i, 1);
    CheckDecomposition(dup, "duplicated column");

    Matrix zeroColumn = Random(6, 3, 15);
    for (int i = 0; i < 6; ++i)
        zeroColumn(i, 0) = 0.0;
    CheckDecomposition(zeroColumn, "zero column");
}

TEST(SVD, ZeroMatrixAndEmptyShapes)
{
    const Decomposition d = Decompose(Zeros(5, 3), 5);
    EXPECT_EQ(d.ierr, 0);
    for (double w : d.W)
        EXPECT_EQ(w, 0.0);
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(d.V(p, q), p == q ? 1.0 : 0.0);

    // No rows: every value is 0, V is the identity, nothing is read from A.
    const Decomposition none = Decompose(Zeros(0, 3), 1);
    for (double w : none.W)
        EXPECT_EQ(w, 0.0);
    EXPECT_EQ(none.V(2, 2), 1.0);
}

TEST(SVD, ValuesDoNotDependOnForming)
{
    const Matrix a = Random(9, 6, 21);
    const Decomposition full = Decompose(a, 9, 1, 1);
    const Decomposition bare = Decompose(a, 9, 0, 0);
    std::vector<double> w1 = full.W;
    std::vector<double> w2 = bare.W;
    std::sort(w1.begin(), w1.end());
    std::sort(w2.begin(), w2.end());
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(w1[k], w2[k], 1e-14 * w1.back());
}

TEST(SVD, GradedBidiagonalAndTinyValues)
{
    // Values spread over many orders and a nearly rank-deficient matrix: the split test must still
    // let every value converge.
    CheckDecomposition(WithSingularValues(10, 6, {1e6, 1e3, 1.0, 1e-3, 1e-6, 1e-9}, 41), "graded 1e6 .. 1e-9");
    Matrix a = Zeros(5, 5);
    for (int i = 0; i < 5; ++i) {
        a(i, i) = std::pow(10.0, -3.0 * i);
        if (i + 1 < 5)
            a(i, i + 1) = 1.0;
    }
    CheckDecomposition(a, "bidiagonal with a unit super-diagonal");
}

}  // namespace

namespace
{

TEST(SVD, UnconvergedValuesEndAtTheSweepLimit)
{
    // A NaN never passes the negligibility test, so every value runs into the sweep limit; the
    // routine must still end, with IERR 0.
    densetest::Matrix a = densetest::Random(6, 4, 91);
    a(2, 1) = std::numeric_limits<double>::quiet_NaN();
    const Decomposition d = Decompose(a, 6);
    EXPECT_EQ(d.ierr, 0);
}

}  // namespace
