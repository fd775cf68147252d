// The pieces of the model set-up: start dipole, fixes, backgrounds and the fixed-line choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "SourceModel.h"

namespace {

struct Released {
    void operator()(CMagObject* obj) const { CMagObject::ReleaseObject(obj); }
};
using Held = std::unique_ptr<CMagObject, Released>;

Held Hold(CMagObject* obj)
{
    if (obj) obj->AddReference();
    return Held(obj);
}

}  // namespace

TEST(SourceModel, StartDipoleSitsAtItsPositionWithFreeParameters)
{
    Held dipole = Hold(CreateStartDipole(0, 1, 10.5, -3.25, 2.0));
    ASSERT_TRUE(dipole);
    EXPECT_EQ(dipole->GetNonlinearEntry(0, ParamValue), 10.5);
    EXPECT_EQ(dipole->GetNonlinearEntry(1, ParamValue), -3.25);
    EXPECT_EQ(dipole->GetNonlinearEntry(2, ParamValue), 2.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dipole->IsNonlinearFixed(i), 0);
        EXPECT_EQ(dipole->IsLinearFixed(i), 0);
    }
    EXPECT_EQ(dipole->GetNonlinearDerivativeKind(), DerivAnalytic);
    EXPECT_EQ(dipole->IsInducedOnly(), 0);
}

TEST(SourceModel, AbsoluteFiniteGradientDeclaresNumericalPositionDerivatives)
{
    for (int mode = 1; mode <= 5; ++mode) {
        Held dipole = Hold(CreateStartDipole(1, mode, 0.0, 0.0, 2.0));
        EXPECT_EQ(dipole->GetNonlinearDerivativeKind(), mode == 5 ? DerivNumeric : DerivAnalytic);
        EXPECT_EQ(dipole->GetLinearDerivativeKind(), DerivAnalytic);
        EXPECT_EQ(dipole->IsInducedOnly(), 1);
    }
}

TEST(SourceModel, FixesInCommandLineOrder)
{
    Held dipole = Hold(CreateStartDipole(0, 1, 4.0, 5.0, 6.0));
    // Parameter 0 at its own value, 2 at 5.0 then again at 7.5; 3 and -1 do not exist.
    ApplyFixes(dipole.get(), {{0, kSourceFitFixCurrent}, {2, 5.0}, {3, 1.0}, {-1, 1.0},
                              {2, 7.5}});
    EXPECT_EQ(dipole->IsNonlinearFixed(0), 1);
    EXPECT_EQ(dipole->GetNonlinearEntry(0, ParamValue), 4.0);
    EXPECT_EQ(dipole->IsNonlinearFixed(1), 0);
    EXPECT_EQ(dipole->GetNonlinearEntry(1, ParamValue), 5.0);
    EXPECT_EQ(dipole->IsNonlinearFixed(2), 1);
    EXPECT_EQ(dipole->GetNonlinearEntry(2, ParamValue), 7.5);
    ApplyFixes(nullptr, {{0, 1.0}});  // no source: nothing to do
}

TEST(SourceModel, BackgroundOrders)
{
    struct Case {
        int order;
        int linearCount;         // 0: no background
        std::vector<int> fixed;  // the parameters fixed at 0
    };
    const Case cases[] = {
        {0, 4, {0, 1, 2}}, {1, 4, {2}}, {2, 7, {2}}, {-1, 0, {}}, {3, 0, {}}, {7, 0, {}},
    };
    for (const Case& c : cases) {
        Held background = Hold(CreateBackground(c.order));
        SCOPED_TRACE(c.order);
        if (c.linearCount == 0) {
            EXPECT_FALSE(background);
            continue;
        }
        ASSERT_TRUE(background);
        EXPECT_EQ(background->GetTotalLinearCount(), c.linearCount);
        for (int i = 0; i < c.linearCount; ++i) {
            const bool fixed = std::find(c.fixed.begin(), c.fixed.end(), i) != c.fixed.end();
            EXPECT_EQ(background->IsLinearFixed(i), fixed ? 1 : 0) << i;
        }
        background->CountFreeParameters();
        EXPECT_EQ(background->GetLinearCount(), c.linearCount - static_cast<int>(c.fixed.size()));
    }
}

namespace {

CMagGradProfile* AddLine(CMagDataCollection* collection, const char* name, double x0, double y0,
                         double x1, double y1)
{
    auto* line = new CMagGradProfile();
    line->Reset(name);
    line->AddPoint(x0, y0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
    line->AddPoint(x1, y1, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
    collection->Add(line);
    return line;
}

}  // namespace

TEST(SourceModel, NearestSetByBoxCentreFirstOfEqualsWins)
{
    CMagDataCollection collection;
    EXPECT_EQ(NearestSet(&collection, 0.0, 0.0), nullptr);
    CMagGradProfile* a = AddLine(&collection, "A", -10.0, 4.0, 10.0, 4.0);   // centre (0, 4)
    CMagGradProfile* b = AddLine(&collection, "B", -10.0, -4.0, 10.0, -4.0); // centre (0, -4)
    CMagGradProfile* c = AddLine(&collection, "C", 0.0, 1.0, 30.0, 1.0);     // centre (15, 1)
    EXPECT_EQ(NearestSet(&collection, 0.0, 0.0), a);  // A and B equally near: the first
    EXPECT_EQ(NearestSet(&collection, 0.0, -0.1), b);
    EXPECT_EQ(NearestSet(&collection, 12.0, 0.0), c);
}

TEST(SourceModel, FreeLineShiftsLeavesTheFixedLineAndAllDepthShifts)
{
    CMagDataCollection collection;
    CMagGradProfile* a = AddLine(&collection, "A", 0.0, 0.0, 10.0, 0.0);
    CMagGradProfile* b = AddLine(&collection, "B", 0.0, 5.0, 10.0, 5.0);
    CMagGradProfile* c = AddLine(&collection, "C", 0.0, 9.0, 10.0, 9.0);
    b->SetNonlinearParam(0, 1, 0.7);  // a stale value is reset to 0
    FreeLineShifts(&collection, b);
    for (CMagGradProfile* line : {a, b, c}) {
        const int expected = line == b ? 1 : 0;
        EXPECT_EQ(line->IsNonlinearFixed(0), expected);
        EXPECT_EQ(line->IsNonlinearFixed(1), expected);
        EXPECT_EQ(line->IsNonlinearFixed(2), 1);
        EXPECT_EQ(line->GetNonlinearEntry(1, ParamValue), 0.0);
    }
    EXPECT_EQ(a->GetNonlinearEntry(0, ParamValue), 0.0);
    // Without a fixed line nothing is freed.
    CMagDataCollection other;
    CMagGradProfile* d = AddLine(&other, "D", 0.0, 0.0, 10.0, 0.0);
    FreeLineShifts(&other, nullptr);
    EXPECT_EQ(d->IsNonlinearFixed(0), 1);
}
