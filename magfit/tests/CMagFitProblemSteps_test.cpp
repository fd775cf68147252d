// The two fit steps end to end with the real solvers: a survey generated from a known dipole,
// plane background and line shift is fitted from a displaced start, with the Jacobian formed by
// the problem (row by row and whole) or by differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "CDNLS1Settings.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagLinearBackground.h"
#include "CMagObjectList.h"
#include "NonlinearStep.h"
#include "SolveLinearSvd.h"

namespace {

static_assert(std::is_convertible<decltype(&SolveLinearSvd), LinearSolver>::value,
              "the SVD solver is a linear solver");
static_assert(std::is_convertible<decltype(&RunNonlinearFit), NonlinearRunner>::value,
              "the nonlinear step is a runner");

const double kRad = 0.017453292519943295;

// Truth: dipole position and moment, plane A, B, D, and the shift of line 2.
const double kPosition[3] = {503.0, 302.0, 4.0};
const double kMoment[3] = {200.0, -150.0, 400.0};
const double kPlane[3] = {0.3, -0.2, 12.0};
const double kShift[2] = {0.3, -0.2};

struct KnownSurvey {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;
    CMagGradProfile* line2 = nullptr;
    CMagDipole* dipole = nullptr;
    CMagLinearBackground* plane = nullptr;

    KnownSurvey()
    {
        CMagGradProfile* line1 = new CMagGradProfile;
        line2 = new CMagGradProfile;
        line1->Reset("L1");
        line2->Reset("L2");
        const double ux = std::sin(30.0 * kRad), uy = std::cos(30.0 * kRad);
        for (int i = 0; i < 16; ++i) {
            const double t = 1.5 * i - 11.0;
            line1->AddPoint(500.0 + t * ux, 300.0 + t * uy, 0.0, 0.0, -0.3, 0, 0, 1);
        }
        for (int i = 0; i < 14; ++i)
            line2->AddPoint(492.0 + 1.5 * i, 305.0, 0.0, 0.0, -0.3, 0, 0, 1);
        for (CMagGradProfile* line : {line1, line2}) {
            collection.Add(line);
            list.Add(line);
            line->FitDirection();
        }
        line2->SetNonlinearParam(0, 0, kShift[0]);
        line2->SetNonlinearParam(1, 0, kShift[1]);

        dipole = new CMagDipole(0);
        for (int k = 0; k < 3; ++k) {
            dipole->SetNonlinearParam(k, 0, kPosition[k]);
            dipole->SetLinearParam(k, 0, kMoment[k]);
        }
        list.Add(dipole);
        plane = new CMagLinearBackground;
        plane->SetLinearParam(0, 0, kPlane[0]);
        plane->SetLinearParam(1, 0, kPlane[1]);
        plane->SetLinearParam(2, 1, 0.0);
        plane->SetLinearParam(3, 0, kPlane[2]);
        list.Add(plane);

        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(65.0, 5.0, 80.0);
        collection.UpdateBounds();
        EXPECT_EQ(problem.StoreModel(0, 1), 1);  // observed := the model at the truth

        // The start: displaced position, no moment, no background, no shift.
        dipole->SetNonlinearParam(0, 0, 501.5);
        dipole->SetNonlinearParam(1, 0, 303.0);
        dipole->SetNonlinearParam(2, 0, 5.5);
        for (int k = 0; k < 3; ++k) dipole->SetLinearParam(k, 0, 0.0);
        for (int i : {0, 1, 3}) plane->SetLinearParam(i, 0, 0.0);
        line2->SetNonlinearParam(0, 0, 0.0);
        line2->SetNonlinearParam(1, 0, 0.0);
    }
};

}  // namespace

class KnownSurveyByOption : public ::testing::TestWithParam<int> {};

TEST_P(KnownSurveyByOption, LinearThenNonlinearStepFindsTheTruth)
{
    KnownSurvey s;
    double rms = -1.0;
    ASSERT_EQ(s.problem.FitLinear(SolveLinearSvd, &rms, 1, nullptr, 0, 1), 1);
    EXPECT_GT(rms, 0.0);  // the position is still wrong

    CDNLS1Settings settings;
    settings.IOPT = GetParam();
    settings.MAXFEV = 2000;
    char message[256] = "";
    ASSERT_EQ(s.problem.FitNonlinear(RunNonlinearFit, &settings, message, 1), 1) << message;
    settings.FreeArrays();

    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.dipole->GetNonlinearEntry(k, ParamValue), kPosition[k], 1e-6) << k;
    }
    double moment[3], plane[3];
    s.dipole->GetLinearParams(moment, 3, ParamValue);
    s.plane->GetLinearParams(plane, 3, ParamValue);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(moment[k], kMoment[k], 1e-5 * std::fabs(kMoment[k])) << k;
        EXPECT_NEAR(plane[k], kPlane[k], 1e-6 * (std::fabs(kPlane[k]) + 1.0)) << k;
    }
    EXPECT_NEAR(s.line2->GetNonlinearEntry(0, ParamValue), kShift[0], 1e-6);
    EXPECT_NEAR(s.line2->GetNonlinearEntry(1, ParamValue), kShift[1], 1e-6);
    EXPECT_LT(s.problem.nonlinearRms, 1e-6);
    EXPECT_LT(s.problem.nonlinearMaxAbs, 1e-6);
    EXPECT_EQ(std::string(message).compare(0, 6, "DNLS1:"), 0) << message;
}

INSTANTIATE_TEST_SUITE_P(JacobianOptions, KnownSurveyByOption, ::testing::Values(1, 2, 3));
