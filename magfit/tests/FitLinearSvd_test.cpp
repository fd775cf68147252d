// The linear step end to end: a total-field survey over a dipole in a plane regional field, fitted
// by the SVD solver through the fit problem. Noise-free data must give the moments and the plane
// back; noisy data must give LAPACK's least-squares answer with errors rms * sqrt(diag((A^T A)^-1)).
#include "CLinearFitSettings.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagLinearBackground.h"
#include "CMagObjectList.h"
#include "CMagProfile.h"
#include "DenseMatrix_helpers.h"
#include "SolveLinearSvd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

using namespace densetest;

// Moment (along y, along x, down) and plane A, B, D; C stays fixed at 0 as the programs keep it.
const double kMoment[3] = {350.0, -120.0, 800.0};
const double kPlane[4] = {0.25, -0.4, 0.0, 48120.0};

struct Survey
{
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;
    CMagDipole* dipole = nullptr;
    CMagLinearBackground* plane = nullptr;

    Survey()
    {
        for (int l = 0; l < 4; ++l) {
            CMagProfile* line = new CMagProfile;
            line->Reset(l % 2 ? "east" : "west");
            line->SetFieldMode(1);
            for (int i = 0; i < 17; ++i)
                line->AddPoint(1000.0 + 2.5 * i - 20.0, 2000.0 + 6.0 * l - 9.0, static_cast<double>(i), 0.0, -0.5);
            // The line background stays out of the step: its constant would share D's direction.
            line->SetLinearParam(0, 1, 0.0);
            line->SetLinearParam(1, 1, 0.0);
            collection.Add(line);
            list.Add(line);
        }
        dipole = new CMagDipole(0);
        dipole->SetNonlinearParam(0, 0, 1002.0);
        dipole->SetNonlinearParam(1, 0, 1998.5);
        dipole->SetNonlinearParam(2, 0, 3.5);
        for (int k = 0; k < 3; ++k)
            dipole->SetLinearParam(k, 0, kMoment[k]);
        list.Add(dipole);
        plane = new CMagLinearBackground;
        for (int k = 0; k < 4; ++k)
            plane->SetLinearParam(k, k == 2 ? 1 : 0, kPlane[k]);
        list.Add(plane);

        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(66.0, 3.0, 90.0);
        int nL = 0;
        int nN = 0;
        collection.UpdateBounds();
        list.UpdateOffsets(&nL, &nN);
    }

    std::vector<double> Linear(int kind)
    {
        std::vector<double> v(static_cast<std::size_t>(list.GetLinearCount()));
        problem.GetLinearParameters(v.data(), static_cast<int>(v.size()), 1, kind);
        return v;
    }
};

TEST(FitLinearSvd, RecoversMomentAndPlaneFromExactData)
{
    Survey s;
    const std::vector<double> truth = s.Linear(ParamValue);
    ASSERT_EQ(truth.size(), 6u);  // three moment components, A, B, D
    ASSERT_EQ(s.problem.StoreModel(0, 1), 1);  // observed := model at the known parameters
    std::vector<double> zeros(truth.size(), 0.0);
    s.problem.SetLinearParameters(zeros.data(), static_cast<int>(zeros.size()), 1, ParamValue);

    double rms = -1.0;
    ASSERT_EQ(s.problem.FitLinear(SolveLinearSvd, &rms, 1, nullptr, 0, 1), 1);
    const std::vector<double> fitted = s.Linear(ParamValue);
    for (std::size_t k = 0; k < truth.size(); ++k)
        EXPECT_NEAR(fitted[k], truth[k], 1e-9 * std::fabs(truth[k])) << "parameter " << k;
    EXPECT_LT(rms, 1e-9);
    EXPECT_EQ(s.problem.linearRms, rms);
    EXPECT_LT(s.problem.linearMaxAbs, 1e-8);
    for (double e : s.Linear(ParamError))
        EXPECT_LT(e, 1e-8);
}

TEST(FitLinearSvd, NoisyDataGivesTheLeastSquaresAnswerAndItsErrors)
{
    Survey s;
    const int m = s.collection.GetPointCount();
    const int nL = s.list.GetLinearCount();
    std::vector<double> model(static_cast<std::size_t>(m));
    ASSERT_EQ(s.problem.ComputeModel(model.data(), m, 0), 1);
    std::mt19937 rng(8);
    std::normal_distribution<double> noise(0.0, 1.5);
    for (double& v : model)
        v += noise(rng);
    ASSERT_EQ(s.collection.SetComputedValues(model.data(), 1), 1);  // observed := noisy model

    Matrix design = Zeros(m, nL);
    std::vector<double> observed(static_cast<std::size_t>(m));
    ASSERT_EQ(s.problem.GetLinearDesign(design.data.data(), observed.data(), 1), 1);
    int rank = 0;
    const std::vector<double> ref = LapackLeastSquares(design, observed, -1.0, &rank);
    ASSERT_EQ(rank, nL);

    double rms = -1.0;
    ASSERT_EQ(s.problem.FitLinear(SolveLinearSvd, &rms, 1, nullptr, 0, 1), 1);
    const std::vector<double> x = s.Linear(ParamValue);
    const std::vector<double> errors = s.Linear(ParamError);

    double squares = 0.0;
    for (int i = 0; i < m; ++i) {
        double fit = 0.0;
        for (int k = 0; k < nL; ++k)
            fit += design(i, k) * ref[k];
        squares += (observed[i] - fit) * (observed[i] - fit);
    }
    const double expectedRms = std::sqrt(squares / m);
    EXPECT_NEAR(rms, expectedRms, 1e-10 * expectedRms);
    const Matrix inv = NormalInverse(design);
    const double truth[6] = {kMoment[0], kMoment[1], kMoment[2], kPlane[0], kPlane[1], kPlane[3]};
    for (int k = 0; k < nL; ++k) {
        const double sigma = expectedRms * std::sqrt(inv(k, k));
        EXPECT_NEAR(errors[k], sigma, 1e-8 * sigma) << "parameter " << k;
        // The same solution to far below its own uncertainty, and the truth within it.
        EXPECT_NEAR(x[k], ref[k], 1e-7 * sigma) << "parameter " << k;
        EXPECT_NEAR(x[k], truth[k], 5.0 * sigma) << "parameter " << k;
    }
}

}  // namespace
