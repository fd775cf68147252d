// The companions of DNLS1 on their own, each against an independent oracle: long-double sums and
// eliminations, explicit reconstructions of the factorisations, and closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "D1MACH.h"
#include "DCKDER.h"
#include "DENORM.h"
#include "DFDJC3.h"
#include "DMPAR.h"
#include "DQRFAC.h"
#include "DQRSLV.h"
#include "DWUPDT.h"
#include "TriangleBlockQR.h"
#include "TriangleRowBlock.h"
#include "XERMSG.h"

namespace {

using Vector = std::vector<double>;

Vector Pseudorandom(std::size_t count, unsigned seed)
{
    Vector v(count);
    unsigned long long state = seed * 2654435761ULL + 99991ULL;
    for (double& x : v) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        x = 2.0 * static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53) - 1.0;
    }
    return v;
}

// Column-major m x n.
struct Matrix {
    int m = 0, n = 0;
    Vector a;
    Matrix(int rows, int cols, Vector values) : m(rows), n(cols), a(std::move(values)) {}
    double& operator()(int i, int j) { return a[i + static_cast<std::size_t>(j) * m]; }
    double operator()(int i, int j) const { return a[i + static_cast<std::size_t>(j) * m]; }
};

// Solves G x = r (n x n, column-major) by Gaussian elimination with partial pivoting in long double.
std::vector<long double> SolveLongDouble(std::vector<long double> g, std::vector<long double> r,
                                         int n)
{
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(g[i + k * n]) > std::fabs(g[p + k * n]))
                p = i;
        for (int j = 0; j < n; ++j)
            std::swap(g[k + j * n], g[p + j * n]);
        std::swap(r[k], r[p]);
        for (int i = k + 1; i < n; ++i) {
            const long double f = g[i + k * n] / g[k + k * n];
            for (int j = k; j < n; ++j)
                g[i + j * n] -= f * g[k + j * n];
            r[i] -= f * r[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        for (int j = k + 1; j < n; ++j)
            r[k] -= g[k + j * n] * r[j];
        r[k] /= g[k + k * n];
    }
    return r;
}

// x minimising |A x - b|^2 + |D x|^2, from the normal equations in long double.
Vector DampedLeastSquares(const Matrix& A, const Vector& b, const Vector& d)
{
    const int n = A.n;
    std::vector<long double> g(n * n, 0.0L), r(n, 0.0L);
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < A.m; ++i)
                g[j + k * n] += static_cast<long double>(A(i, j)) * A(i, k);
        g[j + j * n] += static_cast<long double>(d[j]) * d[j];
        for (int i = 0; i < A.m; ++i)
            r[j] += static_cast<long double>(A(i, j)) * b[i];
    }
    const std::vector<long double> x = SolveLongDouble(g, r, n);
    return Vector(x.begin(), x.end());
}

// --- DENORM -------------------------------------------------------------------------------------

long double LongDoubleNorm(const Vector& x)
{
    long double s = 0.0L;
    for (double v : x)
        s += static_cast<long double>(v) * v;
    return std::sqrt(s);
}

TEST(DENORM, MatchesALongDoubleSumAcrossTheWholeRange)
{
    const std::vector<std::pair<const char*, Vector>> cases = {
        {"ordinary", {3.0, -4.0, 12.0}},
        {"near 1e+200", {1.0e200, -2.5e200, 3.0e199, 7.0e200}},
        {"near 1e-200", {1.0e-200, -2.5e-200, 3.0e-201, 7.0e-200}},
        {"large with middle", {1.0e200, 1.0, -3.0}},
        {"small with middle", {1.0e-200, 1.0, -3.0}},
        {"all three groups", {1.0e-200, 2.0, -1.0e200, 4.0e-21, 5.0e19}},
        {"middle beside tiny", {1.0e-19, 2.0e-30, -3.0e-25}},
        {"at the limits", {3.834e-20, -3.834e-20, 1.304e19 / 3.0, 1.0}},
        {"denormal", {4.9e-324, 1.0e-310}},
        {"near overflow", {1.0e308, 1.0e308}},
        {"zeros", {0.0, -0.0, 0.0}},
        {"one", {-7.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const int n = static_cast<int>(c.second.size());
        const long double expected = LongDoubleNorm(c.second);
        const double got = DENORM(&n, c.second.data());
        if (expected == 0.0L)
            EXPECT_EQ(got, 0.0);
        else if (expected > std::numeric_limits<double>::max())
            EXPECT_TRUE(std::isinf(got) || got > 1.0e308);
        else
            EXPECT_NEAR(got / static_cast<double>(expected), 1.0, 4e-16);
    }
}

TEST(DENORM, EmptyVectorIsZeroAndNaNPropagates)
{
    const Vector x = {1.0, std::nan(""), 2.0};
    int n = 0;
    EXPECT_EQ(DENORM(&n, x.data()), 0.0);
    n = 3;
    EXPECT_TRUE(std::isnan(DENORM(&n, x.data())));
}

// --- D1MACH, I1MACH and the silent error package -------------------------------------------------

TEST(D1MACH, IeeeDoubleConstants)
{
    const double expected[5] = {2.2250738585072014e-308, 1.7976931348623157e+308,
                                1.1102230246251565e-16, 2.220446049250313e-16,
                                0.3010299956639812};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(D1MACH(&i), expected[i - 1]) << i;
    const int epsilon = 4;
    EXPECT_EQ(D1MACH(&epsilon), std::ldexp(1.0, -52));
}

TEST(ErrorPackage, StartValuesOfTheSavedTable)
{
    const int zero = 0;
    const int expected[9] = {0, 2, 0, 10, 1, 0, 0, 0, 0};
    for (int i = 2; i <= 9; ++i) // entry 1 follows the calls made so far
        EXPECT_EQ(J4SAVE(&i, &zero, &zero), expected[i - 1]) << i;
    int units[5] = {-1, -1, -1, -1, -1};
    int count = -1;
    XGETUA(units, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(units[0], 0);
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(I1MACH(&i), 0);
}

TEST(ErrorPackage, RecordsTheErrorNumberAndWritesNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int nine = 9, one = 1, two = 2, bad = 0, badLevel = 3;
    XERMSG("SLATEC", "DNLS1", "TOO MANY FUNCTION EVALUATIONS.", &nine, &one, 6, 5, 30);
    const int iwhich = 1, zero = 0;
    const int afterNine = J4SAVE(&iwhich, &zero, &zero);
    XERMSG("SLATEC", "TEST", "FATAL.", &one, &two, 6, 4, 6); // level 2 returns too
    XERMSG("SLATEC", "TEST", "IGNORED.", &bad, &one, 6, 4, 8);
    XERMSG("SLATEC", "TEST", "IGNORED.", &one, &badLevel, 6, 4, 8);
    const int six = 6, minusOne = -1;
    const double outOfRange = D1MACH(&six) + D1MACH(&minusOne);
    XERHLT("HALT", 4);
    FDUMP();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(afterNine, 9);
    EXPECT_EQ(J4SAVE(&iwhich, &zero, &zero), 1); // the invalid calls changed nothing
    EXPECT_EQ(outOfRange, 0.0);
}

TEST(ErrorPackage, SplitsMessagesAtMarksAndBlanks)
{
    struct Case {
        const char* message;
        int wrap;
        int lines;
    };
    const std::vector<Case> cases = {
        {"ONE LINE", 72, 1},
        {"FIRST$$SECOND$$THIRD", 72, 3},
        {"AAAA BBBB CCCC DDDD EEEE FFFF", 16, 2}, // 29 characters, broken at a blank
        {"AAAA BBBB CCCC DDDD EEEE FFFF", 5, 2},  // wrap below 16 is taken as 16
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 16, 2},    // no blank: cut hard
        {"", 72, 1},
    };
    const int prefixLength = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const int length = static_cast<int>(std::string(c.message).size());
        EXPECT_EQ(XERPRN(" *  ", &prefixLength, c.message, &c.wrap, 4, length), c.lines);
    }
}

// --- DQRFAC ---------------------------------------------------------------------------------------

struct Factored {
    Matrix qr;
    std::vector<int> ipvt;
    Vector rdiag, acnorm;
};

Factored Factor(const Matrix& a, bool pivot)
{
    Factored f{a, std::vector<int>(a.n, 0), Vector(a.n), Vector(a.n)};
    Vector wa(a.n);
    const int p = pivot ? 1 : 0;
    DQRFAC(&f.qr.m, &f.qr.n, f.qr.a.data(), &f.qr.m, &p, f.ipvt.data(), &f.qr.n, f.rdiag.data(),
           f.acnorm.data(), wa.data());
    if (!pivot)
        for (int j = 0; j < a.n; ++j)
            f.ipvt[j] = j + 1;
    return f;
}

// Q^T (A P) must be R: the strict upper triangle of the factor with RDIAG on the diagonal and
// zeros below.
void ExpectFactorisation(const Matrix& a, const Factored& f)
{
    double scale = 0.0;
    for (double v : a.a)
        scale = std::max(scale, std::fabs(v));
    for (int j = 0; j < a.n; ++j) {
        Vector column(a.m);
        for (int i = 0; i < a.m; ++i)
            column[i] = a(i, f.ipvt[j] - 1);
        ApplyHouseholderTranspose(&f.qr.m, &f.qr.n, f.qr.a.data(), &f.qr.m, column.data());
        for (int i = 0; i < a.m; ++i) {
            const double expected = i < j ? f.qr(i, j) : i == j ? f.rdiag[j] : 0.0;
            EXPECT_NEAR(column[i], expected, 1e-14 * scale * a.m) << "R(" << i << "," << j << ")";
        }
        double norm = 0.0;
        for (int i = 0; i < a.m; ++i)
            norm += a(i, j) * a(i, j);
        EXPECT_NEAR(f.acnorm[j], std::sqrt(norm), 1e-15 * std::sqrt(norm) * a.m);
    }
}

TEST(DQRFAC, FactorsWithAndWithoutPivoting)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const Matrix a(9, 4, Pseudorandom(36, seed));
        for (bool pivot : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (pivot ? " pivoting" : ""));
            const Factored f = Factor(a, pivot);
            ExpectFactorisation(a, f);
            if (pivot) {
                std::vector<int> sorted = f.ipvt;
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4}));
                for (int j = 1; j < a.n; ++j)
                    EXPECT_LE(std::fabs(f.rdiag[j]), std::fabs(f.rdiag[j - 1]) * (1 + 1e-14));
            }
        }
    }
}

TEST(DQRFAC, PivotingTakesTheLargestColumnAndTheFirstOfEqualOnes)
{
    // Columns of norms 1, 3, 3, 0: column 2 first (the first of the two 3s), the zero one last.
    Matrix a(4, 4, Vector(16, 0.0));
    a(0, 0) = 1.0;
    a(1, 1) = 3.0;
    a(2, 2) = -3.0;
    const Factored f = Factor(a, true);
    EXPECT_EQ(f.ipvt, (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(std::fabs(f.rdiag[0]), 3.0);
    EXPECT_EQ(std::fabs(f.rdiag[1]), 3.0);
    EXPECT_EQ(std::fabs(f.rdiag[2]), 1.0);
    EXPECT_EQ(f.rdiag[3], 0.0);
    ExpectFactorisation(a, f);
}

TEST(DQRFAC, NearlyDependentColumnsKeepTheirOrderAccurate)
{
    // Downdating the norm of column 3 (= column 1 + 1e-9 noise) cancels nearly all its digits; the
    // recomputation must still give a non-increasing diagonal and an exact factorisation.
    Vector values = Pseudorandom(30, 7);
    Matrix a(10, 3, values);
    const Vector noise = Pseudorandom(10, 8);
    for (int i = 0; i < 10; ++i)
        a(i, 2) = a(i, 0) + 1.0e-9 * noise[i];
    const Factored f = Factor(a, true);
    ExpectFactorisation(a, f);
    for (int j = 1; j < 3; ++j)
        EXPECT_LE(std::fabs(f.rdiag[j]), std::fabs(f.rdiag[j - 1]));
    EXPECT_LT(std::fabs(f.rdiag[2]), 1e-8);
    EXPECT_GT(std::fabs(f.rdiag[2]), 1e-11);
}

TEST(DQRFAC, WideMatrixFactorsItsRows)
{
    const Matrix a(3, 5, Pseudorandom(15, 11));
    for (bool pivot : {false, true}) {
        const Factored f = Factor(a, pivot);
        // The first three columns of Q^T A P are triangular.
        for (int j = 0; j < 3; ++j) {
            Vector column(3);
            for (int i = 0; i < 3; ++i)
                column[i] = a(i, f.ipvt[j] - 1);
            ApplyHouseholderTranspose(&f.qr.m, &f.qr.n, f.qr.a.data(), &f.qr.m, column.data());
            for (int i = j + 1; i < 3; ++i)
                EXPECT_NEAR(column[i], 0.0, 1e-14);
            EXPECT_NEAR(column[j], f.rdiag[j], 1e-14);
        }
    }
}

// --- DQRSLV and DMPAR ----------------------------------------------------------------------------

// A least-squares problem factored as DNLS1 factors it: R with its diagonal, Q^T b.
struct Triangle {
    Matrix a;
    Vector b;
    int n;
    Vector r; // n x n, leading dimension n
    std::vector<int> ipvt;
    Vector qtb;
};

Triangle MakeTriangle(int m, int n, unsigned seed)
{
    Triangle t{Matrix(m, n, Pseudorandom(static_cast<std::size_t>(m) * n, seed)),
               Pseudorandom(m, seed + 50), n, Vector(n * n, 0.0), {}, Vector(n)};
    Factored f = Factor(t.a, true);
    t.ipvt = f.ipvt;
    Vector qtb = t.b;
    ApplyHouseholderTranspose(&f.qr.m, &f.qr.n, f.qr.a.data(), &f.qr.m, qtb.data());
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i)
            t.r[i + j * n] = f.qr(i, j);
        t.r[j + j * n] = f.rdiag[j];
        for (int i = j + 1; i < n; ++i)
            t.r[i + j * n] = 12345.0; // must be overwritten or ignored
        t.qtb[j] = qtb[j];
    }
    return t;
}

TEST(DQRSLV, SolvesTheDampedProblemAndKeepsR)
{
    for (unsigned seed : {3u, 4u}) {
        Triangle t = MakeTriangle(12, 5, seed);
        Vector d = Pseudorandom(5, seed + 9);
        for (double& v : d)
            v = 0.2 + std::fabs(v);
        const Vector before = t.r;
        Vector x(5), sigma(5), wa(5);
        DQRSLV(&t.n, t.r.data(), &t.n, t.ipvt.data(), d.data(), t.qtb.data(), x.data(),
               sigma.data(), wa.data());
        const Vector expected = DampedLeastSquares(t.a, t.b, d);
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR(x[j], expected[j], 1e-13 * (1.0 + std::fabs(expected[j])));
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i <= j; ++i)
                EXPECT_EQ(t.r[i + j * 5], before[i + j * 5]);

        // S^T S = P^T (A^T A + D D) P, S having SIGMA on its diagonal and its strict upper
        // triangle transposed into R's strict lower one.
        auto s = [&](int i, int j) { return i == j ? sigma[i] : i < j ? t.r[j + i * 5] : 0.0; };
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                double sts = 0.0, g = 0.0;
                for (int i = 0; i < 5; ++i)
                    sts += s(i, j) * s(i, k);
                const int pj = t.ipvt[j] - 1, pk = t.ipvt[k] - 1;
                for (int i = 0; i < 12; ++i)
                    g += t.a(i, pj) * t.a(i, pk);
                if (pj == pk)
                    g += d[pj] * d[pj];
                EXPECT_NEAR(sts, g, 1e-13);
            }
    }
}

TEST(DQRSLV, SingularTriangleSolvesItsLeadingPart)
{
    // R = [[2, 1, 0], [0, 0, 0], [0, 0, 1]] with D = 0: only the first component is determined
    // (the rest of P^T x is 0).
    int n = 3;
    Vector r = {2.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    const std::vector<int> ipvt = {1, 2, 3};
    const Vector d(3, 0.0), qtb = {4.0, 5.0, 6.0};
    Vector x(3), sigma(3), wa(3);
    DQRSLV(&n, r.data(), &n, ipvt.data(), d.data(), qtb.data(), x.data(), sigma.data(), wa.data());
    EXPECT_EQ(x, (Vector{2.0, 0.0, 0.0}));
}

TEST(DMPAR, GaussNewtonStepInsideTheBoundNeedsNoParameter)
{
    Triangle t = MakeTriangle(10, 4, 21);
    const Vector d(4, 1.0);
    const Vector gaussNewton = DampedLeastSquares(t.a, t.b, Vector(4, 0.0));
    int n = 4;
    double norm = 0.0;
    for (double v : gaussNewton)
        norm += v * v;
    const double delta = 1.05 * std::sqrt(norm); // within 10% counts as fitting
    double par = 0.7;
    Vector x(4), sigma(4), wa1(4), wa2(4);
    DMPAR(&n, t.r.data(), &n, t.ipvt.data(), d.data(), t.qtb.data(), &delta, &par, x.data(),
          sigma.data(), wa1.data(), wa2.data());
    EXPECT_EQ(par, 0.0);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(x[j], gaussNewton[j], 1e-12 * (1.0 + std::fabs(gaussNewton[j])));
}

TEST(DMPAR, ParameterFitsTheStepToTheBound)
{
    for (double shrink : {0.5, 0.1, 1e-3}) {
        SCOPED_TRACE(shrink);
        Triangle t = MakeTriangle(10, 4, 22);
        Vector d = {1.0, 3.0, 0.5, 2.0};
        int n = 4;
        Vector dx(4);
        const Vector gaussNewton = DampedLeastSquares(t.a, t.b, Vector(4, 0.0));
        for (int j = 0; j < 4; ++j)
            dx[j] = d[j] * gaussNewton[j];
        const double delta = shrink * DENORM(&n, dx.data());
        double par = 0.0;
        Vector x(4), sigma(4), wa1(4), wa2(4);
        DMPAR(&n, t.r.data(), &n, t.ipvt.data(), d.data(), t.qtb.data(), &delta, &par,
              x.data(), sigma.data(), wa1.data(), wa2.data());
        ASSERT_GT(par, 0.0);
        // x solves (A^T A + PAR D D) x = A^T b ...
        Vector rootD(4);
        for (int j = 0; j < 4; ++j)
            rootD[j] = std::sqrt(par) * d[j];
        const Vector expected = DampedLeastSquares(t.a, t.b, rootD);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(x[j], expected[j], 1e-10 * (1.0 + std::fabs(expected[j])));
        // ... and |D x| lies within 10% of DELTA.
        for (int j = 0; j < 4; ++j)
            dx[j] = d[j] * x[j];
        EXPECT_NEAR(DENORM(&n, dx.data()), delta, 0.1 * delta);
    }
}

// --- DWUPDT ---------------------------------------------------------------------------------------

TEST(DWUPDT, RowUpdatesBuildTheTriangleOfTheRows)
{
    const int m = 15;
    int n = 4;
    const Matrix a(m, n, Pseudorandom(static_cast<std::size_t>(m) * n, 31));
    const Vector rhs = Pseudorandom(m, 32);
    Vector r(n * n, 0.0), b(n, 0.0), c(n), s(n), row(n);
    double leftover = 0.0;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
            row[j] = a(i, j);
        double alpha = rhs[i];
        DWUPDT(&n, r.data(), &n, row.data(), b.data(), &alpha, c.data(), s.data());
        leftover += alpha * alpha;
    }
    // R^T R = A^T A.
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            double rtr = 0.0, ata = 0.0;
            for (int i = 0; i <= std::min(j, k); ++i)
                rtr += r[i + j * n] * r[i + k * n];
            for (int i = 0; i < m; ++i)
                ata += a(i, j) * a(i, k);
            EXPECT_NEAR(rtr, ata, 1e-13);
        }
    // R x = b gives the least-squares solution; what the rotations left over is its residual.
    Vector x = b;
    for (int j = n - 1; j >= 0; --j) {
        for (int k = j + 1; k < n; ++k)
            x[j] -= r[j + k * n] * x[k];
        x[j] /= r[j + j * n];
    }
    const Vector expected = DampedLeastSquares(a, rhs, Vector(n, 0.0));
    double residual = 0.0;
    for (int i = 0; i < m; ++i) {
        double ri = -rhs[i];
        for (int j = 0; j < n; ++j)
            ri += a(i, j) * expected[j];
        residual += ri * ri;
    }
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(x[j], expected[j], 1e-13);
    EXPECT_NEAR(leftover, residual, 1e-13);
}

TEST(DWUPDT, AddsOneRowToAGivenTriangle)
{
    int n = 3;
    Vector r = {2.0, 0.0, 0.0, 1.0, 3.0, 0.0, -1.0, 0.5, 1.5}; // upper triangle, column-major
    const Vector w = {0.3, -2.0, 4.0};
    Vector updated = r, b(3, 0.0), c(3), s(3);
    double alpha = 0.0;
    DWUPDT(&n, updated.data(), &n, w.data(), b.data(), &alpha, c.data(), s.data());
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            double before = w[j] * w[k], after = 0.0;
            for (int i = 0; i <= std::min(j, k); ++i) {
                before += r[i + j * n] * r[i + k * n];
                after += updated[i + j * n] * updated[i + k * n];
            }
            EXPECT_NEAR(after, before, 1e-14);
        }
}

// m rows of n pseudorandom entries, with a zero in every third row and row 2 repeating row 1.
Vector RowsWithZerosAndARepeat(int m, int n, unsigned seed)
{
    Vector rows = Pseudorandom(static_cast<std::size_t>(m) * n, seed);
    for (int i = 0; i < m; i += 3)
        rows[static_cast<std::size_t>(i) * n + i % n] = 0.0;
    if (m > 1)
        for (int j = 0; j < n; ++j)
            rows[static_cast<std::size_t>(n) + j] = rows[j];
    return rows;
}

// The rows go into r1, b1 by one DWUPDT each and into block, which is flushed at the end.
template <class Block>
void AddRowsBothWays(const Vector& rows, const Vector& rhs, int n, int ldr, Vector& r1,
                     Vector& b1, Block& block)
{
    Vector c(n), s(n);
    for (std::size_t i = 0; i < rhs.size(); ++i) {
        const double* w = &rows[i * n];
        double alpha = rhs[i];
        DWUPDT(&n, r1.data(), &ldr, w, b1.data(), &alpha, c.data(), s.data());
        std::copy(w, w + n, block.NextRow());
        block.Add(rhs[i]);
    }
    block.Flush();
}

// The blocked row updates give DWUPDT's triangle to the last bit, for row counts below, at and
// above a block and with rows holding zeros (the rotation that leaves R alone) and rows that tie
// with the diagonal in magnitude.
TEST(TriangleRowBlock, GivesTheTriangleOfOneDwupdtPerRowToTheBit)
{
    for (int n : {1, 2, 7, 9}) {
        for (int m : {1, 5, 16, 17, 40, 203}) {
            int ldr = 9;
            const Vector rows = RowsWithZerosAndARepeat(m, n, 40 + m);
            const Vector rhs = Pseudorandom(m, 41 + m);
            Vector r1(ldr * n, 0.0), b1(n, 0.0);
            Vector r2 = r1, b2 = b1;
            TriangleRowBlock block(n, r2.data(), ldr, b2.data());
            AddRowsBothWays(rows, rhs, n, ldr, r1, b1, block);
            for (int j = 0; j < n; ++j) {
                EXPECT_EQ(b2[j], b1[j]) << n << " columns, " << m << " rows, b " << j;
                for (int i = 0; i <= j; ++i)
                    EXPECT_EQ(r2[i + j * ldr], r1[i + j * ldr])
                        << n << " columns, " << m << " rows, R " << i << "," << j;
            }
            // And the triangle is that of the rows: R^T R = A^T A.
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    double rtr = 0.0, ata = 0.0;
                    for (int i = 0; i <= std::min(j, k); ++i)
                        rtr += r2[i + j * ldr] * r2[i + k * ldr];
                    for (int i = 0; i < m; ++i)
                        ata += rows[static_cast<std::size_t>(i) * n + j] *
                               rows[static_cast<std::size_t>(i) * n + k];
                    EXPECT_NEAR(rtr, ata, 1e-12 * m);
                }
        }
    }
}

// The block updates give the triangle of the rows: R^T R = A^T A and R^T b = A^T alpha (the
// normal equations of all rows), and, row by row up to the sign of the row, the triangle of one
// DWUPDT per row. Row counts below, at and above a block, odd and even; rows holding zeros and a
// repeated row; a column of entries near 1e160 and one near 1e-160, whose squares leave the
// range of a double unless scaled.
TEST(TriangleBlockQR, GivesTheTriangleOfTheRowsAsOneDwupdtPerRowDoes)
{
    for (int n : {1, 2, 7, 9}) {
        for (int m : {1, 5, 127, 128, 129, 300}) {
            for (bool extreme : {false, true}) {
                const int ldr = 10;
                Vector rows = RowsWithZerosAndARepeat(m, n, 70 + m + n);
                const Vector rhs = Pseudorandom(m, 71 + m);
                if (extreme)
                    for (int i = 0; i < m; ++i) {
                        rows[static_cast<std::size_t>(i) * n] *= 1e160;
                        rows[static_cast<std::size_t>(i) * n + n - 1] *= 1e-160;
                    }
                Vector r1(ldr * n, 0.0), b1(n, 0.0);
                Vector r2 = r1, b2 = b1;
                TriangleBlockQR block(n, r2.data(), ldr, b2.data());
                AddRowsBothWays(rows, rhs, n, ldr, r1, b1, block);
                const std::string label = std::to_string(n) + " columns, " + std::to_string(m) +
                                          " rows" + (extreme ? ", extreme" : "");
                for (int i = 0; i < n; ++i) {
                    // The row's sign: that of its largest entry in the rotations' triangle.
                    int big = i;
                    for (int j = i; j < n; ++j)
                        if (std::fabs(r1[i + j * ldr]) > std::fabs(r1[i + big * ldr])) big = j;
                    const double sign = (r1[i + big * ldr] < 0.0) == (r2[i + big * ldr] < 0.0)
                                            ? 1.0 : -1.0;
                    for (int j = i; j < n; ++j) {
                        double colScale = 0.0;
                        for (int k = 0; k <= j; ++k)
                            colScale = std::fmax(colScale, std::fabs(r1[k + j * ldr]));
                        EXPECT_NEAR(sign * r2[i + j * ldr], r1[i + j * ldr], 1e-12 * colScale)
                            << label << ", R " << i << "," << j;
                    }
                    double bScale = 0.0;
                    for (int k = 0; k < n; ++k) bScale = std::fmax(bScale, std::fabs(b1[k]));
                    EXPECT_NEAR(sign * b2[i], b1[i], 1e-12 * bScale + 1e-300) << label << ", b " << i;
                }
                if (extreme) continue;
                // The normal equations of the rows, in long double.
                for (int j = 0; j < n; ++j) {
                    long double rtb = 0.0L, atb = 0.0L;
                    for (int i = 0; i <= j; ++i) rtb += (long double)r2[i + j * ldr] * b2[i];
                    for (int i = 0; i < m; ++i)
                        atb += (long double)rows[static_cast<std::size_t>(i) * n + j] * rhs[i];
                    EXPECT_NEAR((double)rtb, (double)atb, 1e-12 * m) << label << ", A^T b " << j;
                    for (int k = 0; k < n; ++k) {
                        long double rtr = 0.0L, ata = 0.0L;
                        for (int i = 0; i <= std::min(j, k); ++i)
                            rtr += (long double)r2[i + j * ldr] * r2[i + k * ldr];
                        for (int i = 0; i < m; ++i)
                            ata += (long double)rows[static_cast<std::size_t>(i) * n + j] *
                                   rows[static_cast<std::size_t>(i) * n + k];
                        EXPECT_NEAR((double)rtr, (double)ata, 1e-12 * m)
                            << label << ", A^T A " << j << "," << k;
                    }
                }
            }
        }
    }
}

// --- DFDJC3 and DCKDER ----------------------------------------------------------------------------

struct Quadratic {
    std::vector<Vector> points; // every X FCN saw
    int stopAt = 0;
};

// f1 = x1 + 2 x2, f2 = x1 x2, f3 = x2^2.
int QuadraticFcn(int* IFLAG, int* M, int* N, double* X, double* FVEC, double*, int*, void* user)
{
    Quadratic& q = *static_cast<Quadratic*>(user);
    q.points.emplace_back(X, X + *N);
    if (q.stopAt == static_cast<int>(q.points.size())) {
        *IFLAG = -3;
        return 0;
    }
    EXPECT_EQ(*IFLAG, 1);
    EXPECT_EQ(*M, 3);
    FVEC[0] = X[0] + 2.0 * X[1];
    FVEC[1] = X[0] * X[1];
    FVEC[2] = X[1] * X[1];
    return 0;
}

TEST(DFDJC3, ForwardDifferencesWithTheDocumentedStep)
{
    for (double epsfcn : {0.0, 1e-10}) {
        SCOPED_TRACE(epsfcn);
        Quadratic q;
        int m = 3, n = 2, ld = 3, iflag = 1;
        Vector x = {0.0, 2.0}, fvec = {4.0, 0.0, 4.0}, fjac(6), wa(3);
        DFDJC3(QuadraticFcn, &m, &n, x.data(), fvec.data(), fjac.data(), &ld, &iflag, &epsfcn,
               wa.data(), &q);
        const double root = std::sqrt(std::max(epsfcn, 2.220446049250313e-16));
        ASSERT_EQ(q.points.size(), 2u);
        EXPECT_EQ(q.points[0], (Vector{root, 2.0}));             // X_1 = 0: the step is the root
        EXPECT_EQ(q.points[1], (Vector{0.0, 2.0 + root * 2.0})); // relative step on X_2
        EXPECT_EQ(x, (Vector{0.0, 2.0}));
        const Vector exact = {1.0, 2.0, 0.0, 2.0, 0.0, 4.0};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(fjac[k], exact[k], 10.0 * root);
    }
}

TEST(DFDJC3, StopsAtOnceOnANegativeFlag)
{
    Quadratic q;
    q.stopAt = 1;
    int m = 3, n = 2, ld = 3, iflag = 1;
    const double epsfcn = 0.0;
    Vector x = {1.0, 2.0}, fvec(3), fjac(6), wa(3);
    DFDJC3(QuadraticFcn, &m, &n, x.data(), fvec.data(), fjac.data(), &ld, &iflag, &epsfcn,
           wa.data(), &q);
    EXPECT_EQ(iflag, -3);
    EXPECT_EQ(q.points.size(), 1u);
    EXPECT_NE(x[0], 1.0); // left where the stopped call saw it
}

TEST(DCKDER, TellsARightJacobianFromAWrongOne)
{
    int m = 3, n = 2, ld = 3, one = 1, two = 2;
    const Vector x = {0.5, 0.0};
    Vector xp(2);
    DCKDER(&m, &n, x.data(), nullptr, nullptr, &ld, xp.data(), nullptr, &one, nullptr);
    const double eps = std::sqrt(2.220446049250313e-16);
    EXPECT_EQ(xp[0], 0.5 + eps * 0.5);
    EXPECT_EQ(xp[1], eps);

    // f1 = x1 + 2 x2 + 1, f2 = x1 x2 + 1, f3 = x2^2 + 1 (no zero residuals).
    auto f = [](const Vector& p) {
        return Vector{p[0] + 2.0 * p[1] + 1.0, p[0] * p[1] + 1.0, p[1] * p[1] + 1.0};
    };
    const Vector at = {0.5, 0.25};
    DCKDER(&m, &n, at.data(), nullptr, nullptr, &ld, xp.data(), nullptr, &one, nullptr);
    const Vector fvec = f(at), fvecp = f(xp);
    const Vector right = {1.0, at[1], 0.0, 2.0, at[0], 2.0 * at[1]};
    Vector wrong = right;
    wrong[0] = -1.0; // d f1 / d x1
    wrong[4] = 3.0;  // d f2 / d x2
    Vector err(3);
    DCKDER(&m, &n, at.data(), fvec.data(), right.data(), &ld, xp.data(), fvecp.data(), &two,
           err.data());
    for (double e : err)
        EXPECT_GT(e, 0.9);
    DCKDER(&m, &n, at.data(), fvec.data(), wrong.data(), &ld, xp.data(), fvecp.data(), &two,
           err.data());
    EXPECT_LT(err[0], 0.1);
    EXPECT_LT(err[1], 0.1);
    EXPECT_GT(err[2], 0.9);

    // At x2 = 0, f3 changes by eps^2 only: too little to tell, which counts as a mismatch.
    DCKDER(&m, &n, x.data(), nullptr, nullptr, &ld, xp.data(), nullptr, &one, nullptr);
    const Vector f0 = f(x), f0p = f(xp);
    const Vector exact = {1.0, x[1], 0.0, 2.0, x[0], 2.0 * x[1]};
    DCKDER(&m, &n, x.data(), f0.data(), exact.data(), &ld, xp.data(), f0p.data(), &two,
           err.data());
    EXPECT_GT(err[0], 0.9);
    EXPECT_EQ(err[2], 0.0);
}

} // namespace
