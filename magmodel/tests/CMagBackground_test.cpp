// The plane and quadratic backgrounds: values, derivatives, false origin and reports.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "CMagLinearBackground.h"
#include "CMagQuadraticBackground.h"
#include "StreamText_helpers.h"

namespace {

// Context handed to the evaluations; the backgrounds give the same values with it as with null.
const double kShiftContext[10] = {5.0, -7.0, 2.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0};

// Sentinel start values: result -1, count -1, offset -2 and a gradient of 9 show which outputs a
// call wrote.
struct Derivs {
    int result = -1;
    int count = -1;
    int offset = -2;
    double out[8];
    double grad[3] = {9.0, 9.0, 9.0};
};

// Every output slot starts at -99, and the call uses a fixed direction of 0.3, 0.4, 0.866.
Derivs Linear(CMagObject& b, int mode, const double* ctx, double x, double y, double z,
              double cx = 0, double cy = 0, double cz = 0)
{
    Derivs r;
    for (double& v : r.out) v = -99.0;
    r.result = b.GetLinearDerivatives(mode, ctx, r.out, 8, r.grad, x, y, z, cx, cy, cz, 0.3, 0.4,
                                      0.866, -1, &r.count, &r.offset);
    return r;
}

double Field(CMagObject& b, int mode, const double* ctx, double x, double y, double z,
             double cx = 0, double cy = 0, double cz = 0)
{
    return b.ComputeField(mode, ctx, x, y, z, cx, cy, cz, 0.3, 0.4, 0.866, -1);
}

// A, B, C and D, then A2, B2 and AB, in the order the report prints them.
const double kCoeffs[7] = {0.5, -1.25, 3.0, 48000.0, 0.01, -0.02, 0.005};

template <class Background>
void SetAll(Background& b, int count)
{
    // A second argument of 0 leaves the coefficient free; 1 fixes it, and the report then prints
    // it as FIXED.
    for (int i = 0; i < count; ++i) b.SetLinearParam(i, 0, kCoeffs[i]);
}

// At (10, -20, 3) the plane gives 5 + 25 + 9 + 48000 = 48039; the quadratic terms add 1 - 8 - 1,
// giving 48031.
double Expected(int count, double x, double y, double z)
{
    double v = kCoeffs[0] * x + kCoeffs[1] * y + kCoeffs[2] * z + kCoeffs[3];
    if (count == 7) v += kCoeffs[4] * x * x + kCoeffs[5] * y * y + kCoeffs[6] * x * y;
    return v;
}

}  // namespace

TEST(CMagBackground, Construction)
{
    CMagLinearBackground lin;
    CMagQuadraticBackground quad;
    char name[80];
    lin.GetClassName(name, 80);
    EXPECT_STREQ(name, "Linear background");
    lin.GetObjectName(name, 80);
    EXPECT_STREQ(name, "A*x+B*y+C*z+D");
    // The quadratic shares the class name; only the object name differs.
    quad.GetClassName(name, 80);
    EXPECT_STREQ(name, "Linear background");
    quad.GetObjectName(name, 80);
    EXPECT_STREQ(name, "A*x+B*y+C*z+D+A2*x**2 + B2*y**2 + AB*x*y");
    EXPECT_EQ(lin.GetTotalLinearCount(), 4);
    EXPECT_EQ(quad.GetTotalLinearCount(), 7);
    EXPECT_EQ(lin.GetTotalNonlinearCount(), 0);
    EXPECT_EQ(quad.GetTotalNonlinearCount(), 0);
    EXPECT_EQ(lin.IsValid(), 1);
    EXPECT_EQ(lin.GetLinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(quad.GetNonlinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(lin.ContributesToModel(), 1);
    EXPECT_EQ(quad.ContributesToModel(), 1);
    // All seven quadratic coefficients start free.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(quad.IsLinearFixed(i), 0);
}

TEST(CMagBackground, ValuesInEveryModeIgnoringShiftsAndField)
{
    CMagLinearBackground lin;
    CMagQuadraticBackground quad;
    SetAll(lin, 4);
    SetAll(quad, 7);
    const double pts[][3] = {{0, 0, 0}, {10.0, -20.0, 3.0}, {-150.5, 75.25, 0.5}};
    for (const auto& p : pts) {
        // No mode filter is set, so modes 0 to 6 all give the same value. The centre passed in and
        // the context do not change it either: the formula is taken at x, y, z as given.
        for (int mode = 0; mode <= 6; ++mode) {
            EXPECT_DOUBLE_EQ(Field(lin, mode, kShiftContext, p[0], p[1], p[2], 1e5, 2e5, 1.0),
                             Expected(4, p[0], p[1], p[2]));
            EXPECT_DOUBLE_EQ(Field(quad, mode, nullptr, p[0], p[1], p[2]),
                             Expected(7, p[0], p[1], p[2]));
        }
    }
    // A point at the centre gives D.
    EXPECT_EQ(Field(quad, 1, kShiftContext, 0, 0, 0, 500, 600, 7), kCoeffs[3]);
}

TEST(CMagBackground, DerivativesMatchCentralDifferences)
{
    CMagQuadraticBackground quad;
    SetAll(quad, 7);
    // The second argument comes back as the offset 12 of the linear block.
    quad.SetGlobalOffsets(-1, 12);
    const double x = 37.0, y = -18.5, z = 2.25;
    const Derivs r = Linear(quad, 2, kShiftContext, x, y, z);
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.count, 7);
    EXPECT_EQ(r.offset, 12);
    for (int i = 0; i < 7; ++i) {
        const double step = 1.0;  // the value is linear in the coefficients
        quad.SetLinearParam(i, 0, kCoeffs[i] + step);
        const double up = Field(quad, 2, kShiftContext, x, y, z);
        quad.SetLinearParam(i, 0, kCoeffs[i] - step);
        const double down = Field(quad, 2, kShiftContext, x, y, z);
        quad.SetLinearParam(i, 0, kCoeffs[i]);
        // The value is linear in each coefficient, so a central difference with step 1 is exact
        // and the tolerance covers only rounding.
        EXPECT_NEAR(r.out[i], (up - down) / (2 * step), 1e-9 * (std::fabs(r.out[i]) + 1.0)) << i;
    }
    // Every gradient slot is overwritten with 0.
    for (double g : r.grad) EXPECT_EQ(g, 0.0);
    EXPECT_EQ(quad.GetNonlinearCount(), 0);
}

TEST(CMagBackground, FixedCoefficientsTakeNoPlace)
{
    CMagLinearBackground lin;
    lin.SetLinearParam(2, 1, 0.0);  // C fixed, as for data at one depth
    // The fixed C takes no slot: A, B and D get x, y and 1 in three slots, and the fourth keeps
    // -99.
    const Derivs r = Linear(lin, 1, nullptr, 4.0, 5.0, 6.0);
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.out[0], 4.0);
    EXPECT_EQ(r.out[1], 5.0);
    EXPECT_EQ(r.out[2], 1.0);
    EXPECT_EQ(r.out[3], -99.0);
}

TEST(CMagBackground, QuadraticWithFixedSquareTermsIsThePlane)
{
    CMagLinearBackground lin;
    CMagQuadraticBackground quad;
    SetAll(lin, 4);
    SetAll(quad, 4);
    // Only A to D were set, and the square terms are fixed at 0.
    for (int i = 4; i < 7; ++i) quad.SetLinearParam(i, 1, 0.0);
    const double x = -3.0, y = 8.0, z = 1.5;
    // With those terms fixed, both the value and the packed derivatives match the plane exactly.
    EXPECT_EQ(Field(quad, 1, nullptr, x, y, z), Field(lin, 1, nullptr, x, y, z));
    const Derivs a = Linear(lin, 1, nullptr, x, y, z), b = Linear(quad, 1, nullptr, x, y, z);
    ASSERT_EQ(a.count, 4);
    ASSERT_EQ(b.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.out[i], b.out[i]);
}

TEST(CMagBackground, FieldModeFilter)
{
    struct Filtered : CMagLinearBackground {
        // With filter 1 the object works only in mode 1. Other modes give the value 0, and a
        // derivative call returns 0 with count 0 and leaves the output untouched.
        explicit Filtered(int mode) { m_fieldModeFilter = mode; }
    };
    Filtered b(1);
    SetAll(b, 4);
    EXPECT_NE(Field(b, 1, nullptr, 1, 1, 1), 0.0);
    EXPECT_EQ(Field(b, 2, nullptr, 1, 1, 1), 0.0);
    const Derivs r = Linear(b, 2, nullptr, 1, 1, 1);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.out[0], -99.0);
    EXPECT_EQ(Linear(b, 1, nullptr, 1, 1, 1).count, 4);
}

TEST(CMagBackground, ReportBeforeAndAfterAnEvaluation)
{
    CMagLinearBackground lin;
    lin.SetLinearParam(0, 0, 0.5);
    lin.SetLinearParam(1, 0, -2.5e-7);
    lin.SetLinearParam(2, 1, 0.0);
    lin.SetLinearParam(3, 0, 48123.5);
    // The count of free coefficients is taken before the errors are set, so the three errors go in
    // order to the free A, B and D and skip the fixed C.
    lin.CountFreeParameters();
    const double errors[3] = {0.01, 3e-9, 1.5};
    lin.SetLinearParams(errors, 3, ParamError);
    // With no filter the report says all fields. The false origin is 0 before any evaluation, and
    // a free coefficient prints with its error.
    const std::string before =
        "Linear background Name: A*x+B*y+C*z+D\n"
        "Type: A*(x+xfalse) + B*(y+yfalse) + C*(z+zfalse) + D\n"
        "Compute for all fields\n"
        "xfalse = 0\nyfalse = 0\nzfalse = 0\n"
        " A=0.5 +/- 0.01\n"
        " B=-2.5e-007 +/- 3e-009\n"
        " C=0 FIXED\n"
        " D=48123.5 +/- 1.5\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { lin.Print(f); }), before);

    // Every evaluation stores the negated centre.
    Field(lin, 1, nullptr, 0, 0, 0, 512000.5, 6100000.0, 2.0);
    const std::string after =
        "Linear background Name: A*x+B*y+C*z+D\n"
        "Type: A*(x+xfalse) + B*(y+yfalse) + C*(z+zfalse) + D\n"
        "Compute for all fields\n"
        "xfalse = -512000\nyfalse = -6.1e+006\nzfalse = -2\n"
        " A=0.5 +/- 0.01\n"
        " B=-2.5e-007 +/- 3e-009\n"
        " C=0 FIXED\n"
        " D=48123.5 +/- 1.5\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { lin.Print(f); }), after);
}

TEST(CMagBackground, QuadraticReportAndFilterLines)
{
    struct Filtered : CMagQuadraticBackground {
        explicit Filtered(int mode) { m_fieldModeFilter = mode; }
    };
    Filtered quad(2);
    // Only B2 is fixed (i == 5); coefficient i is i + 0.5.
    for (int i = 0; i < 7; ++i) quad.SetLinearParam(i, i == 5, i + 0.5);
    // A derivative call also stores the negated centre: xfalse 10, yfalse -20, zfalse -0.25.
    Linear(quad, 2, nullptr, 0, 0, 0, -10.0, 20.0, 0.25);
    // Filter 2 prints the gradient-only line, and errors that were never set print as 0.
    const std::string expected =
        "Linear background Name: A*x+B*y+C*z+D+A2*x**2 + B2*y**2 + AB*x*y\n"
        "Type: A*(x+xfalse) + B*(y+yfalse) + C*(z+zfalse) + D\n"
        "Compute for magnetic field gradient only\n"
        "xfalse = 10\nyfalse = -20\nzfalse = -0.25\n"
        " A=0.5 +/- 0\n"
        " B=1.5 +/- 0\n"
        " C=2.5 +/- 0\n"
        " D=3.5 +/- 0\n"
        " A2=4.5 +/- 0\n"
        " B2=5.5 FIXED\n"
        " AB=6.5 +/- 0\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { quad.Print(f); }), expected);

    // Filter 1 prints the total-field line, even before any evaluation.
    Filtered total(1);
    const std::string text = CaptureText([&](FILE* f) { total.Print(f); });
    EXPECT_NE(text.find("\nCompute for total magnetic field only\n"), std::string::npos);
}

// One row call gives the linear derivatives of the single call and, like the base object, no
// nonlinear ones; a filtered-out mode gives neither.
TEST(CMagBackground, OneRowCallGivesTheLinearDerivativesAndNoNonlinearOnes)
{
    struct FilteredPlane : CMagLinearBackground {
        FilteredPlane() { m_fieldModeFilter = 1; }
    };
    CMagLinearBackground lin;
    CMagQuadraticBackground quad;
    FilteredPlane filtered;
    SetAll(lin, 4);
    SetAll(quad, 7);
    SetAll(filtered, 4);
    // Fixing B2 leaves the quadratic six free coefficients to pack.
    quad.SetLinearParam(5, 1, kCoeffs[5]);
    CMagObject* objects[] = {&lin, &quad, &filtered};
    for (CMagObject* b : objects) {
        b->SetGlobalOffsets(-1, 3);
        for (int mode = 1; mode <= 5; ++mode) {
            const Derivs single = Linear(*b, mode, kShiftContext, 12.0, -4.5, 1.5, 10.0, 20.0, 1.0);
            Derivs row, none;
            for (double& v : row.out) v = -99.0;
            for (double& v : none.out) v = -99.0;
            // The three trailing integers are sentinels that the call must overwrite.
            CMagObject::DerivativeOutput lo = {row.out, 8, row.grad, -1, -2, -3};
            CMagObject::DerivativeOutput no = {none.out, 8, none.grad, -1, -2, -3};
            b->GetRowDerivatives(mode, kShiftContext, 12.0, -4.5, 1.5, 10.0, 20.0, 1.0, 0.3, 0.4,
                                 0.866, -1, &lo, &no);
            const std::string what = "mode " + std::to_string(mode);
            EXPECT_EQ(lo.result, single.result) << what;
            EXPECT_EQ(lo.count, single.count) << what;
            // Where the filter stops the single call, its offset keeps the -2 sentinel while the
            // row call reports 0; otherwise both report 3.
            EXPECT_EQ(lo.offset, single.offset == -2 ? 0 : single.offset) << what;
            for (int k = 0; k < 8; ++k) EXPECT_EQ(row.out[k], single.out[k]) << what;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(row.grad[k], single.grad[k]) << what;
            // No nonlinear derivatives: the result, count and offset are 0 and the output buffer
            // is untouched.
            EXPECT_EQ(no.result, 0) << what;
            EXPECT_EQ(no.count, 0) << what;
            EXPECT_EQ(no.offset, 0) << what;
            EXPECT_EQ(none.out[0], -99.0) << what;
        }
    }
}
