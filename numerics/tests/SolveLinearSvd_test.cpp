#include "SolveLinearSvd.h"

#include "CLinearFitSettings.h"
#include "DenseMatrix_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace densetest;

struct LinearFit
{
    int result = -1;
    std::vector<double> x;
    std::vector<double> fitted;
    double rms = -1.0;
    double maxAbs = -1.0;
    std::vector<double> errors;
};

LinearFit Fit(const Matrix& a, const std::vector<double>& observed, const CLinearFitSettings* settings = nullptr,
              double xStart = 0.0)
{
    LinearFit f;
    f.x.assign(static_cast<std::size_t>(a.cols), xStart);
    f.fitted.assign(static_cast<std::size_t>(a.rows) + 1, -1.0);
    f.errors.assign(static_cast<std::size_t>(a.cols), -1.0);
    f.result = SolveLinearSvd(a.rows, a.cols, a.data.data(), observed.data(), f.x.data(), settings, f.fitted.data(),
                              &f.rms, &f.maxAbs, f.errors.data(), 0);
    f.fitted.resize(static_cast<std::size_t>(a.rows));
    return f;
}

TEST(CLinearFitSettings, Defaults)
{
    const CLinearFitSettings s;
    EXPECT_EQ(s.cutOff, 0.0);
    EXPECT_EQ(s.vThreshold, 0.0);
    EXPECT_EQ(s.varianceLimit, 1e20);
    EXPECT_EQ(s.damping, 1e-20);
}

TEST(MultiplyMatrixVector, ColumnMajorProduct)
{
    const double A[4] = {1.0, 3.0, 2.0, 4.0};
    const double x[2] = {1.0, 1.0};
    double out[2] = {0.0, 0.0};
    MultiplyMatrixVector(A, x, 2, 2, out);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 7.0);
}

TEST(MeasureFit, RmsAndLargestResidual)
{
    const double observed[3] = {1.0, 2.0, 3.0};
    const double fitted[3] = {1.0, 2.0, 5.0};
    double rms = -1.0;
    double maxAbs = -1.0;
    MeasureFit(3, observed, fitted, &rms, &maxAbs);
    EXPECT_DOUBLE_EQ(rms, std::sqrt(4.0 / 3.0));
    EXPECT_EQ(maxAbs, 2.0);

    MeasureFit(0, observed, fitted, &rms, &maxAbs);
    EXPECT_EQ(rms, 0.0);
    EXPECT_EQ(maxAbs, 0.0);
}

TEST(SolveLinearSvd, ConstantColumn)
{
    Matrix a = Zeros(3, 1);
    for (int i = 0; i < 3; ++i)
        a(i, 0) = 1.0;
    const LinearFit f = Fit(a, {2.0, 2.0, 2.0});
    EXPECT_EQ(f.result, 1);
    EXPECT_NEAR(f.x[0], 2.0, 2e-12);
    for (double v : f.fitted)
        EXPECT_NEAR(v, 2.0, 2e-12);
    EXPECT_NEAR(f.rms, 0.0, 1e-12);
    EXPECT_NEAR(f.errors[0], 0.0, 1e-12);
}

TEST(SolveLinearSvd, ExactDataGivesZeroErrors)
{
    const Matrix a = Random(10, 3, 5);
    std::vector<double> observed(10, 0.0);
    const double xTrue[3] = {1.0, 2.0, -3.0};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 3; ++j)
            observed[i] += a(i, j) * xTrue[j];
    const LinearFit f = Fit(a, observed);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(f.x[j], xTrue[j], 1e-13);
        EXPECT_NEAR(f.errors[j], 0.0, 1e-13);
    }
}

TEST(SolveLinearSvd, SolutionAndErrorsAgainstLapackAndTheNormalMatrix)
{
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Matrix a = Random(30, 4, seed);
        std::vector<double> observed(30);
        for (int i = 0; i < 30; ++i)
            observed[i] = 5.0 * a(i, 0) - a(i, 2) + noise(rng);
        const LinearFit f = Fit(a, observed);
        ASSERT_EQ(f.result, 1);
        int rank = 0;
        const std::vector<double> ref = LapackLeastSquares(a, observed, -1.0, &rank);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(f.x[j], ref[j], 1e-12 * (1.0 + std::fabs(ref[j])));

        // rms over m points, errors rms * sqrt(diag((A^T A)^-1)).
        double squares = 0.0;
        double largest = 0.0;
        for (int i = 0; i < 30; ++i) {
            double fit = 0.0;
            for (int j = 0; j < 4; ++j)
                fit += a(i, j) * ref[j];
            EXPECT_NEAR(f.fitted[i], fit, 1e-12);
            squares += (observed[i] - fit) * (observed[i] - fit);
            largest = std::max(largest, std::fabs(observed[i] - fit));
        }
        const double rms = std::sqrt(squares / 30.0);
        EXPECT_NEAR(f.rms, rms, 1e-13 * rms);
        EXPECT_NEAR(f.maxAbs, largest, 1e-12);
        const Matrix inv = NormalInverse(a);
        for (int j = 0; j < 4; ++j) {
            const double err = rms * std::sqrt(inv(j, j));
            EXPECT_NEAR(f.errors[j], err, 1e-12 * err);
        }
    }
}

TEST(SolveLinearSvd, SettingsAreOnlyRead)
{
    Matrix a = Zeros(2, 2);
    a(0, 0) = 1.0;
    a(1, 1) = 1e-12;
    CLinearFitSettings s;
    s.varianceLimit = 1e10;
    const LinearFit f = Fit(a, {1.0, 1.0}, &s);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(s.damping, 1e-20);  // the doubling happened on a copy
    const double damped = 1e-12 + 1.024e-17 / 1e-12;
    EXPECT_NEAR(f.x[1], 1.0 / damped, 1e-12 / damped);
    // The error is bounded by sqrt(limit) * rms.
    EXPECT_LE(f.errors[1], std::sqrt(1e10) * f.rms * (1.0 + 1e-12));
}

TEST(SolveLinearSvd, CutOffOfOneLeavesNoParameter)
{
    const Matrix a = Random(5, 2, 8);
    CLinearFitSettings s;
    s.cutOff = 1.0;
    const LinearFit f = Fit(a, {1.0, 2.0, 3.0, 4.0, 5.0}, &s, 7.0);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.x, std::vector<double>(2, 0.0));
    EXPECT_EQ(f.errors, std::vector<double>(2, 0.0));
    EXPECT_DOUBLE_EQ(f.rms, std::sqrt((1.0 + 4.0 + 9.0 + 16.0 + 25.0) / 5.0));
}

TEST(SolveLinearSvd, ZeroDesignKeepsTheValuesAndGivesFiniteErrors)
{
    const LinearFit f = Fit(Zeros(4, 3), {1.0, -1.0, 2.0, 0.0}, nullptr, 3.5);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.x, std::vector<double>(3, 3.5));
    EXPECT_EQ(f.fitted, std::vector<double>(4, 0.0));
    EXPECT_DOUBLE_EQ(f.rms, std::sqrt(6.0 / 4.0));
    EXPECT_EQ(f.maxAbs, 2.0);
    EXPECT_EQ(f.errors, std::vector<double>(3, 0.0));
}

TEST(SolveLinearSvd, NoPointsGiveADefinedResult)
{
    const LinearFit f = Fit(Zeros(0, 2), {}, nullptr, 1.25);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.x, std::vector<double>(2, 1.25));
    EXPECT_EQ(f.rms, 0.0);
    EXPECT_EQ(f.maxAbs, 0.0);
    EXPECT_EQ(f.errors, std::vector<double>(2, 0.0));
}

TEST(SolveLinearSvd, OptionalOutputsAreSkipped)
{
    const Matrix a = Random(6, 2, 9);
    const std::vector<double> observed = {1.0, 2.0, 0.5, -1.0, 3.0, 2.0};
    const LinearFit full = Fit(a, observed);

    std::vector<double> x(2, 0.0);
    EXPECT_EQ(SolveLinearSvd(6, 2, a.data.data(), observed.data(), x.data(), nullptr, nullptr, nullptr, nullptr,
                             nullptr, 0),
              1);
    EXPECT_EQ(x, full.x);

    // Without rms and maxAbs only the fitted values are written; without errors no errors.
    std::vector<double> fitted(6, -1.0);
    double rms = -1.0;
    double maxAbs = -1.0;
    EXPECT_EQ(SolveLinearSvd(6, 2, a.data.data(), observed.data(), x.data(), nullptr, fitted.data(), nullptr, nullptr,
                             nullptr, 0),
              1);
    EXPECT_EQ(fitted, full.fitted);
    EXPECT_EQ(SolveLinearSvd(6, 2, a.data.data(), observed.data(), x.data(), nullptr, fitted.data(), &rms, &maxAbs,
                             nullptr, 0),
              1);
    EXPECT_EQ(rms, full.rms);
    EXPECT_EQ(maxAbs, full.maxAbs);
}

TEST(SolveLinearSvd, IsTheLinearSolverType)
{
    const LinearSolver solver = &SolveLinearSvd;
    Matrix a = Zeros(2, 1);
    a(0, 0) = 1.0;
    a(1, 0) = 1.0;
    const std::vector<double> observed = {1.0, 3.0};
    double x = 0.0;
    double fitted[2];
    double rms = 0.0;
    double maxAbs = 0.0;
    double error = 0.0;
    EXPECT_EQ(solver(2, 1, a.data.data(), observed.data(), &x, nullptr, fitted, &rms, &maxAbs, &error, 1), 1);
    EXPECT_NEAR(x, 2.0, 1e-14);
    EXPECT_NEAR(rms, 1.0, 1e-14);
    EXPECT_NEAR(error, 1.0 / std::sqrt(2.0), 1e-14);  // rms * sqrt(1 / (a^T a))
}

}  // namespace
