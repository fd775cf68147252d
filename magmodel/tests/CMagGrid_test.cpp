// The regular grid as a data set (node order, point walk, bounds, values) and its DSAA text.
#include "CMagGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "CMagDataCollection.h"
#include "CMagProfile.h"
#include "CPointContext.h"
#include "StreamText_helpers.h"

namespace {

// A malloc'd buffer holding values, as an owning grid takes it.
double* Buffer(const std::vector<double>& values)
{
    const std::size_t n = values.empty() ? 1 : values.size();
    auto* buf = static_cast<double*>(std::malloc(sizeof(double) * n));
    if (!values.empty()) std::memcpy(buf, values.data(), sizeof(double) * values.size());
    return buf;
}

// 3 x 2 nodes from (1.5, -2) with spacing 0.5 along x and 0.25 along y, at depth -0.85.
std::unique_ptr<CMagGrid> SmallGrid(const std::vector<double>& observed)
{
    return std::make_unique<CMagGrid>(3, 2, 1.5, -2.0, -0.85, 0.5, 0.25, Buffer(observed), 1);
}

struct Node {
    double x, y, z, value;
};

}  // namespace

TEST(CMagGrid, GridWithoutValuesIsEmpty)
{
    CMagGrid grid(4, 5, 0.0, 0.0, 0.0, 1.0, 1.0, nullptr, 1);
    double x = 7.0, v = 7.0, b[6];
    int index = 7;
    EXPECT_EQ(grid.RewindPoints(), 0);
    EXPECT_EQ(grid.NextPoint(&x, &x, &x, &v, &index, nullptr, 0, 0), 0);
    EXPECT_EQ(grid.GetPoint(0, &x, &x, &x, &v, nullptr, 0, 0), 0);
    EXPECT_EQ(grid.GetPointCount(), 0);
    EXPECT_EQ(grid.HasPoints(), 0);
    EXPECT_EQ(grid.GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), 0);
    EXPECT_EQ(grid.GetNodeCountX(), 0);
    EXPECT_EQ(grid.ContributesToModel(), 0);
    const double values[20] = {};
    EXPECT_EQ(grid.SetComputedValues(values, 0), 0);
    EXPECT_EQ(CaptureText([&](FILE* f) { grid.WriteTable(f); }), "");
}

// Nodes in x-fastest order from the walk and by number alike; the walk ends after the last.
TEST(CMagGrid, WalkAndIndexGiveTheSameNodes)
{
    std::unique_ptr<CMagGrid> grid = SmallGrid({10, 11, 12, 20, 21, 22});
    const Node expected[6] = {{1.5, -2.0, -0.85, 10}, {2.0, -2.0, -0.85, 11},
                              {2.5, -2.0, -0.85, 12}, {1.5, -1.75, -0.85, 20},
                              {2.0, -1.75, -0.85, 21}, {2.5, -1.75, -0.85, 22}};
    EXPECT_EQ(grid->GetPointCount(), 6);
    EXPECT_EQ(grid->HasPoints(), 1);
    EXPECT_EQ(grid->RewindPoints(), 1);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        Node walked{}, indexed{}, placed{};
        double context[kPointContextSize], indexContext[kPointContextSize];
        for (int i = 0; i < kPointContextSize; ++i) context[i] = indexContext[i] = 9.0;
        int index = -1;
        ASSERT_EQ(grid->NextPoint(&walked.x, &walked.y, &walked.z, &walked.value, &index, context,
                                  kPointContextSize, 0),
                  1);
        EXPECT_EQ(index, k);
        ASSERT_EQ(grid->GetPoint(k, &indexed.x, &indexed.y, &indexed.z, &indexed.value,
                                 indexContext, kPointContextSize, 0),
                  1);
        ASSERT_EQ(grid->GetPosition(k, &placed.x, &placed.y, &placed.z), 1);
        for (const Node& n : {walked, indexed}) {
            EXPECT_EQ(n.x, expected[k].x);
            EXPECT_EQ(n.y, expected[k].y);
            EXPECT_EQ(n.z, expected[k].z);
            EXPECT_EQ(n.value, expected[k].value);
        }
        EXPECT_EQ(placed.x, expected[k].x);
        EXPECT_EQ(placed.y, expected[k].y);
        // No shift: the context is all zeros.
        for (int i = 0; i < kPointContextSize; ++i) {
            EXPECT_EQ(context[i], 0.0);
            EXPECT_EQ(indexContext[i], 0.0);
        }
    }
    double x, v;
    int index;
    EXPECT_EQ(grid->NextPoint(&x, &x, &x, &v, &index, nullptr, 0, 0), 0);
    for (int bad : {-1, 6}) {
        EXPECT_EQ(grid->GetPoint(bad, &x, &x, &x, &v, nullptr, 0, 0), 0) << bad;
        EXPECT_EQ(grid->GetPosition(bad, &x, &x, &x), 0) << bad;
    }
    // Rewinding starts again at node 0.
    EXPECT_EQ(grid->RewindPoints(), 1);
    ASSERT_EQ(grid->NextPoint(&x, &x, &x, &v, &index, nullptr, 0, 0), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(v, 10.0);
}

TEST(CMagGrid, BoundsAndTheCollection)
{
    std::unique_ptr<CMagGrid> grid = SmallGrid({0, 0, 0, 0, 0, 0});
    double b[6];
    ASSERT_EQ(grid->GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), 1);
    const double expected[6] = {1.5, 2.5, -2.0, -1.75, -0.85, -0.85};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b[i], expected[i]) << i;
    double x, y, z;
    ASSERT_EQ(grid->GetCentre(&x, &y, &z), 1);  // the first node
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.0);

    // The collection takes the grid's nodes into its bounds beside a line's points.
    CMagGrid* held = new CMagGrid(3, 2, 1.5, -2.0, -0.85, 0.5, 0.25, Buffer({0, 0, 0, 0, 0, 0}), 1);
    CMagProfile* line = new CMagProfile;
    line->Reset("L1");
    line->AddPoint(-2.5, 4.0, 0.0, 1.0, 1.15);
    CMagDataCollection collection;
    collection.Add(held);
    collection.Add(line);
    ASSERT_EQ(collection.GetPointCount(), 7);
    collection.GetCentre(&x, &y, &z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_DOUBLE_EQ(z, 0.15);
    collection.UpdateBounds();
    collection.GetCentre(&x, &y, &z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 1.0);
}

// Computed values replace each other; with alsoObserved they become the observed values too.
TEST(CMagGrid, ComputedValuesAndRanges)
{
    std::unique_ptr<CMagGrid> grid = SmallGrid({5, -1, 3, 3, 8, 0});
    double lo = 99.0, hi = 99.0;
    EXPECT_EQ(grid->GetComputedValues(), nullptr);
    ASSERT_EQ(grid->GetValueRange(1, &lo, &hi), 1);  // nothing computed: left as they were
    EXPECT_EQ(lo, 99.0);
    EXPECT_EQ(hi, 99.0);
    ASSERT_EQ(grid->GetValueRange(0, &lo, &hi), 1);
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 8.0);

    const double first[6] = {1, 2, 3, 4, 5, 6};
    const double second[6] = {-7, 2, 0.5, 9, 9, -7};
    ASSERT_EQ(grid->SetComputedValues(first, 0), 1);
    ASSERT_EQ(grid->SetComputedValues(second, 0), 1);
    ASSERT_EQ(grid->GetValueRange(1, &lo, &hi), 1);
    EXPECT_EQ(lo, -7.0);
    EXPECT_EQ(hi, 9.0);
    ASSERT_EQ(grid->GetValueRange(0, &lo, &hi), 1);  // observed unchanged
    EXPECT_EQ(lo, -1.0);
    ASSERT_NE(grid->GetComputedValues(), nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(grid->GetComputedValues()[k], second[k]);

    ASSERT_EQ(grid->SetComputedValues(first, 1), 1);
    double x, v;
    ASSERT_EQ(grid->GetPoint(4, &x, &x, &x, &v, nullptr, 0, 0), 1);
    EXPECT_EQ(v, 5.0);
}

// A grid that does not own its observed buffer never frees it, and stores observed values in a
// buffer of its own.
TEST(CMagGrid, BorrowedBufferIsLeftToItsOwner)
{
    std::vector<double> borrowed = {1, 2, 3, 4, 5, 6};
    {
        CMagGrid grid(3, 2, 0.0, 0.0, 0.0, 1.0, 1.0, borrowed.data(), 0);
        const double values[6] = {9, 9, 9, 9, 9, 9};
        ASSERT_EQ(grid.SetComputedValues(values, 1), 1);
        double x, v;
        ASSERT_EQ(grid.GetPoint(0, &x, &x, &x, &v, nullptr, 0, 0), 1);
        EXPECT_EQ(v, 9.0);
    }
    EXPECT_EQ(borrowed, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(CMagGrid, DsaaText)
{
    struct Case {
        const char* what;
        int nx, ny;
        std::vector<double> values;
        const char* text;
    };
    const Case cases[] = {
        {"3 x 2", 3, 2, {1, 2.5, -3e-5, 1e6, 0.125, 7},
         "DSAA\n3 2\n1.500000 2.500000\n-2.000000 -1.750000\n-3e-005 1e+006\n"
         "1 2.5 -3e-005 \n1e+006 0.125 7 \n"},
        {"one column", 1, 3, {4, 4, 4},
         "DSAA\n1 3\n1.500000 1.500000\n-2.000000 -1.500000\n4 4\n4 \n4 \n4 \n"},
        {"one row", 2, 1, {-0.000123456789, 123456789},
         "DSAA\n2 1\n1.500000 2.000000\n-2.000000 -2.000000\n-0.000123457 1.23457e+008\n"
         "-0.000123457 1.23457e+008 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMagGrid grid(c.nx, c.ny, 1.5, -2.0, -0.85, 0.5, 0.25,
                      Buffer(std::vector<double>(c.values.size(), 0.0)), 1);
        EXPECT_EQ(CaptureText([&](FILE* f) { grid.WriteTable(f); }), "");  // nothing computed yet
        ASSERT_EQ(grid.SetComputedValues(c.values.data(), 0), 1);
        EXPECT_EQ(CaptureText([&](FILE* f) { grid.WriteTable(f); }), c.text);
    }
}

TEST(CMagGrid, NoNodesForSizesBelowOne)
{
    for (const std::array<int, 2>& n : {std::array<int, 2>{0, 3}, std::array<int, 2>{3, -1}}) {
        CMagGrid grid(n[0], n[1], 0.0, 0.0, 0.0, 1.0, 1.0, Buffer({}), 1);
        EXPECT_EQ(grid.GetPointCount(), 0);
        EXPECT_EQ(grid.HasPoints(), 0);
        const double values[1] = {1.0};
        EXPECT_EQ(grid.SetComputedValues(values, 0), 0);
    }
}
