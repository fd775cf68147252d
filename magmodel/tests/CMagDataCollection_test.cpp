/*
 * Tests for a collection that holds data sets such as profiles and shows their points as one
 * numbered sequence. Global point numbers run across the sets in the order they were added, and
 * empty sets take no numbers. Each lookup returns the set that owns the point, together with the
 * point's local index in that set. The point count, bounds and centre are worked out when a set is
 * added and again by UpdateBounds, so points appended to a member set later stay hidden until
 * UpdateBounds runs. Sets are shared by reference count with other holders such as an object list.
 */
#include "CMagDataCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMagObjectList.h"
#include "CMagProfile.h"
#include "StreamText_helpers.h"

namespace {

// A line that counts its destruction.
class CountedLine : public CMagProfile {
public:
    // Keeps a pointer to a counter owned by the test, so the count can still be read after the
    // line has been deleted.
    explicit CountedLine(int* deaths) : m_deaths(deaths) {}
    // Counts the deletion, so the test can see which release was the last one.
    ~CountedLine() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// Line with points (x0 + 10 i, y0, z0) and values value0 + i.
CMagProfile* MakeLine(const char* name, int n, double x0, double y0, double z0, double value0)
{
    // Every line made here is handed to a collection, which releases it; the tests never delete
    // the lines themselves.
    CMagProfile* line = new CMagProfile;
    line->Reset(name);
    // AddPoint takes x, y, then a zero, the measured value and the depth last, so point i sits at
    // x0 + 10 i with value value0 + i.
    for (int i = 0; i < n; ++i) line->AddPoint(x0 + 10 * i, y0, 0.0, value0 + i, z0);
    return line;
}

std::vector<double> Centre(const CMagDataCollection& c)
{
    double x, y, z;
    // An empty collection reports its centre as the origin.
    c.GetCentre(&x, &y, &z);
    return {x, y, z};
}

// A (2 points), an empty line B, then C (3 points).
class ThreeLines : public ::testing::Test {
protected:
    // The adding order sets the global numbering: A takes 0 and 1, the empty B takes none, and C
    // takes 2 to 4.
    ThreeLines()
    {
        collection.Add(a);
        collection.Add(b);
        collection.Add(c);
    }
    CMagProfile* a = MakeLine("A", 2, 100, 0, 1, 10);
    CMagProfile* b = MakeLine("B", 0, 0, 0, 0, 0);
    CMagProfile* c = MakeLine("C", 3, 200, 50, 3, 20);
    CMagDataCollection collection;
};

TEST(CMagDataCollectionTest, EmptyCollection)
{
    CMagDataCollection collection;
    EXPECT_EQ(collection.GetPointCount(), 0);
    EXPECT_EQ(collection.HasPoints(), 0);
    // Rewinding succeeds even when there is nothing to walk.
    EXPECT_EQ(collection.RewindPoints(), 1);
    double x, y, z, value, ctx[10];
    int index, local;
    EXPECT_EQ(collection.NextPoint(&x, &y, &z, &value, &index, &local, ctx, 10, 0), nullptr);
    EXPECT_EQ(collection.GetPoint(0, &x, &y, &z, &value, &local, ctx, 10, 0), nullptr);
    double lo = 1, hi = 2;
    // With no points there is no range: the call returns 0 and leaves lo and hi as the caller set
    // them.
    EXPECT_EQ(collection.GetValueRange(0, &lo, &hi), 0);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 2.0);
    EXPECT_EQ(Centre(collection), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(collection.NextSet(), nullptr);
    // A null set is refused with 0.
    EXPECT_EQ(collection.Add(nullptr), 0);
    // With no sets, WriteTables writes nothing, not even a header.
    EXPECT_EQ(CaptureText([&](FILE* f) { collection.WriteTables(f); }), "");
}

TEST_F(ThreeLines, PointWalkPassesOverTheEmptySetWithoutAGap)
{
    // 2 + 0 + 3 points.
    EXPECT_EQ(collection.GetPointCount(), 5);
    // The numbering goes on past the empty B with no gap, so C's first point is global 2 and local
    // 0.
    const struct { CMagData* set; int index, local; double x; } expected[] = {
        {a, 0, 0, 100}, {a, 1, 1, 110}, {c, 2, 0, 200}, {c, 3, 1, 210}, {c, 4, 2, 220},
    };
    collection.RewindPoints();
    for (const auto& e : expected) {
        double x, y, z, value, ctx[10];
        int index = -1, local = -1;
        ASSERT_EQ(collection.NextPoint(&x, &y, &z, &value, &index, &local, ctx, 10, 0), e.set);
        EXPECT_EQ(index, e.index);
        EXPECT_EQ(local, e.local);
        EXPECT_EQ(x, e.x);
    }
    double x, y, z, value, ctx[10];
    int index, local;
    // After the last point, NextPoint returns null.
    EXPECT_EQ(collection.NextPoint(&x, &y, &z, &value, &index, &local, ctx, 10, 0), nullptr);

    // A second walk after rewinding starts again at the first point.
    collection.RewindPoints();
    EXPECT_EQ(collection.NextPoint(&x, &y, &z, &value, &index, &local, ctx, 10, 0), a);
    EXPECT_EQ(index, 0);
}

TEST_F(ThreeLines, GetPointAtTheLastNumberAndAtTheCount)
{
    double x, y, z, value, ctx[10];
    int local = -1;
    // Global 4 lies past A's two points and the empty B, so it is C's local 2: x = 200 + 20 = 220
    // and value 20 + 2 = 22.
    EXPECT_EQ(collection.GetPoint(4, &x, &y, &z, &value, &local, ctx, 10, 0), c);
    EXPECT_EQ(local, 2);
    EXPECT_EQ(x, 220.0);
    EXPECT_EQ(value, 22.0);
    EXPECT_EQ(collection.GetPoint(2, &x, &y, &z, &value, &local, ctx, 10, 0), c);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(collection.GetPoint(1, &x, &y, &z, &value, &local, ctx, 10, 0), a);
    EXPECT_EQ(local, 1);
    // A number equal to the point count, or a negative one, has no owner.
    EXPECT_EQ(collection.GetPoint(5, &x, &y, &z, &value, &local, ctx, 10, 0), nullptr);
    EXPECT_EQ(collection.GetPoint(-1, &x, &y, &z, &value, &local, ctx, 10, 0), nullptr);
    // GetPosition finds the owning set the same way but returns only the coordinates.
    EXPECT_EQ(collection.GetPosition(3, &x, &y, &z), c);
    EXPECT_EQ(x, 210.0);
    EXPECT_EQ(y, 50.0);
    EXPECT_EQ(z, 3.0);
}

TEST_F(ThreeLines, ComputedValuesAreSplitOverTheSets)
{
    const double values[5] = {1, 2, 3, 4, 5};
    // The five values are dealt out to the sets in order: A takes 1 and 2, B takes none and C
    // takes 3 to 5. With 0 they become the computed values and the measured ones are left alone.
    EXPECT_EQ(collection.SetComputedValues(values, 0), 1);
    EXPECT_EQ(a->GetComputedValue(0), 1.0);
    EXPECT_EQ(a->GetComputedValue(1), 2.0);
    EXPECT_EQ(c->GetComputedValue(0), 3.0);
    EXPECT_EQ(c->GetComputedValue(2), 5.0);
    EXPECT_EQ(c->GetValue(0), 20.0);
    double lo, hi;
    // Kind 1 ranges over computed values and kind 0 over measured values; the measured range here
    // is 10 to 22.
    EXPECT_EQ(collection.GetValueRange(1, &lo, &hi), 1);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 5.0);
    EXPECT_EQ(collection.GetValueRange(0, &lo, &hi), 1);
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 22.0);

    // With 1, the values overwrite the measured values instead: C's local 1 is global 3 and
    // becomes 4.
    EXPECT_EQ(collection.SetComputedValues(values, 1), 1);
    EXPECT_EQ(c->GetValue(1), 4.0);
}

TEST(CMagDataCollectionTest, SetsWithoutTheAskedValuesArePassedOver)
{
    // Only the middle line has computed values; the others answer without a range.
    CMagDataCollection collection;
    CMagProfile* first = MakeLine("A", 2, 0, 0, 0, 10);
    CMagProfile* middle = MakeLine("B", 2, 0, 0, 0, 10);
    CMagProfile* last = MakeLine("C", 2, 0, 0, 0, 10);
    const double computed[2] = {-3.0, 7.0};
    middle->SetComputedValues(computed, 0);
    collection.Add(first);
    collection.Add(middle);
    collection.Add(last);
    double lo = 100, hi = 200;
    // The caller's 100 and 200 are not kept as starting bounds; the range comes only from the
    // middle line, the one set that has computed values.
    EXPECT_EQ(collection.GetValueRange(1, &lo, &hi), 1);
    EXPECT_EQ(lo, -3.0);
    EXPECT_EQ(hi, 7.0);

    CMagDataCollection none;
    none.Add(MakeLine("D", 2, 0, 0, 0, 10));
    lo = 100;
    hi = 200;
    // No set has computed values, so the call returns 0 and lo and hi stay as they were.
    EXPECT_EQ(none.GetValueRange(1, &lo, &hi), 0);
    EXPECT_EQ(lo, 100.0);
    EXPECT_EQ(hi, 200.0);
}

TEST(CMagDataCollectionTest, EmptySetsDoNotPullTheBoundsOrCentre)
{
    const struct { const char* name; std::vector<int> order; } cases[] = {
        {"empty first", {0, 1, 2}}, {"empty between", {1, 0, 2}}, {"empty last", {1, 2, 0}},
    };
    for (const auto& c : cases) {
        CMagProfile* lines[3] = {MakeLine("E", 0, 0, 0, 0, 0), MakeLine("A", 2, 100, 40, 2, 0),
                                 MakeLine("B", 3, 200, 60, 4, 0)};
        // The centre is the middle of the extents, not the mean of the points: x gives (100 + 220)
        // / 2 = 160, whereas the mean of the five x values would be 168.
        CMagDataCollection collection;
        for (int k : c.order) collection.Add(lines[k]);
        // x 100..220, y 40..60, z 2..4
        EXPECT_EQ(Centre(collection), (std::vector<double>{160, 50, 3})) << c.name;
        // Working the bounds out again gives the same centre, wherever the empty set stands.
        collection.UpdateBounds();
        EXPECT_EQ(Centre(collection), (std::vector<double>{160, 50, 3})) << c.name;
    }
}

TEST(CMagDataCollectionTest, PointsAddedLaterCountAfterUpdateBounds)
{
    CMagDataCollection collection;
    CMagProfile* line = MakeLine("A", 1, 0, 0, 0, 0);
    collection.Add(line);
    EXPECT_EQ(collection.GetPointCount(), 1);
    EXPECT_EQ(Centre(collection), (std::vector<double>{0, 0, 0}));
    line->AddPoint(20, 10, 0, 0, 6);
    EXPECT_EQ(collection.GetPointCount(), 1);  // stale
    double x, y, z, value;
    int local;
    // Point 1 is past the stored count of 1 until the bounds are updated.
    EXPECT_EQ(collection.GetPoint(1, &x, &y, &z, &value, &local, nullptr, 0, 0), nullptr);
    collection.UpdateBounds();
    EXPECT_EQ(collection.GetPointCount(), 2);
    // The middle of (0, 0, 0) and (20, 10, 6) is (10, 5, 3).
    EXPECT_EQ(Centre(collection), (std::vector<double>{10, 5, 3}));
    EXPECT_EQ(collection.GetPoint(1, &x, &y, &z, &value, &local, nullptr, 0, 0), line);
    EXPECT_EQ(z, 6.0);
}

TEST_F(ThreeLines, SetWalkAndTables)
{
    // The walk over the sets includes the empty B, unlike the walk over the points.
    collection.RewindSets();
    EXPECT_EQ(collection.NextSet(), a);
    EXPECT_EQ(collection.NextSet(), b);
    EXPECT_EQ(collection.NextSet(), c);
    EXPECT_EQ(collection.NextSet(), nullptr);
    collection.RewindSets();
    EXPECT_EQ(collection.NextSet(), a);
    EXPECT_EQ(collection.GetSetCount(), 3);

    // Each set writes its own header, one row per point with x, y, z, value and name, then two
    // newlines; B writes only its header and the newlines. The rows carry no Tsynt value, since no
    // computed values were set.
    EXPECT_EQ(CaptureText([&](FILE* f) { collection.WriteTables(f); }),
              "X   Y    Z   T  Line Tsynt\n"
              "100.000000  0.000000  1.000000  10.000000 A\n"
              "110.000000  0.000000  1.000000  11.000000 A\n"
              "\n\n"
              "X   Y    Z   T  Line Tsynt\n"
              "\n\n"
              "X   Y    Z   T  Line Tsynt\n"
              "200.000000  50.000000  3.000000  20.000000 C\n"
              "210.000000  50.000000  3.000000  21.000000 C\n"
              "220.000000  50.000000  3.000000  22.000000 C\n"
              "\n\n");
}

TEST(CMagDataCollectionTest, LineSharedWithTheObjectListDiesAtTheLastRelease)
{
    int deaths = 0;
    // The line starts with no references; Add on each holder takes one.
    CountedLine* line = new CountedLine(&deaths);
    line->AddPoint(0, 0, 0, 1, 0);
    {
        CMagObjectList list;
        {
            CMagDataCollection collection;
            collection.Add(line);
            list.Add(line);
            EXPECT_EQ(line->GetReferenceCount(), 2);
        }
        // When the collection ends it drops its reference, and the line lives on in the list.
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(line->GetReferenceCount(), 1);
    }
    // The list's release was the last one, so the line is deleted exactly once.
    EXPECT_EQ(deaths, 1);
}

}  // namespace
