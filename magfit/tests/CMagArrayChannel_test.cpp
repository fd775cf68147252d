// Channel views: each presents one channel of an array as a survey line, and a fit over the
// views equals the fit over ordinary survey lines holding the same points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CMagArray.h"
#include "CMagArrayChannel.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagLinearBackground.h"
#include "CMagMonopole.h"
#include "CMagObjectList.h"
#include "CMagProfile.h"

namespace {

const int kChannels = 3, kRecords = 15;

double PointX(int r, int c) { return 400.0 + 1.5 * r + 0.1 * c; }
double PointY(int r, int c) { return 250.0 + 2.0 * c - 0.05 * r; }
double PointZ(int r, int c) { return -0.5 + 0.02 * r + 0.1 * c; }
double PointT(int r, int c) { return 48000.0 + std::sin(0.4 * r) * 20.0 + c; }

void FillArray(CMagArray& array)
{
    array.Reset("ARR");
    array.SetChannelCount(kChannels);
    for (int r = 0; r < kRecords; ++r) {
        double X[kChannels], Y[kChannels], Z[kChannels], A[kChannels], T[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            X[c] = PointX(r, c);
            Y[c] = PointY(r, c);
            Z[c] = PointZ(r, c);
            A[c] = 4.0;
            T[c] = PointT(r, c);
        }
        array.AddRecord(X, Y, 0.0, T, Z, A);
    }
}

TEST(CMagArrayChannel, UnboundViewHasNoPoints)
{
    CMagArrayChannel view;
    EXPECT_EQ(0, view.GetCount());
    EXPECT_EQ(0, view.GetPointCount());
    EXPECT_EQ(0, view.HasPoints());
    EXPECT_EQ(0.0, view.GetX(0));
    EXPECT_EQ(0.0, view.GetValue(3));
    double x;
    EXPECT_EQ(0, view.GetPoint(0, &x, nullptr, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(0, view.NextPoint(&x, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(DerivNumeric, view.GetLinearDerivativeKind());

    CMagArray array;
    FillArray(array);
    view.SetObjectName("before");
    view.Bind(kChannels, &array);
    view.Bind(-1, &array);
    EXPECT_EQ(0, view.GetCount());
    EXPECT_EQ("before", view.ObjectName());
}

TEST(CMagArrayChannel, ViewSeesItsChannelOfTheWindow)
{
    CMagArray array;
    FillArray(array);
    CMagArrayChannel view;
    view.Bind(2, &array);
    EXPECT_EQ("channel#2", view.ObjectName());
    EXPECT_EQ(kRecords, view.GetCount());
    ASSERT_EQ(1, array.SelectWindow(3, 10));
    EXPECT_EQ(7, view.GetCount());
    EXPECT_EQ(7, view.GetPointCount());
    EXPECT_EQ(PointX(4, 2), view.GetX(1));
    EXPECT_EQ(PointY(4, 2), view.GetY(1));
    EXPECT_EQ(PointZ(4, 2), view.GetZ(1));
    EXPECT_EQ(PointT(4, 2), view.GetValue(1));
    EXPECT_EQ(0, view.GetPoint(7, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));

    double bx[6], ba[6];
    view.GetBounds(&bx[0], &bx[1], &bx[2], &bx[3], &bx[4], &bx[5]);
    array.GetBounds(&ba[0], &ba[1], &ba[2], &ba[3], &ba[4], &ba[5]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ba[k], bx[k]);

    std::vector<double> values(7);
    for (int i = 0; i < 7; ++i) values[i] = 10.0 * i;
    EXPECT_EQ(0, view.SetComputedValues(values.data(), 0));
    EXPECT_EQ(30.0, view.GetComputedValue(3));
    EXPECT_EQ(30.0, array.GetComputedValue(3 * kChannels + 2));

    double x, y, z, v, context[10];
    int index, n = 0;
    view.RewindPoints();
    while (view.NextPoint(&x, &y, &z, &v, &index, context, 10, 0)) {
        EXPECT_EQ(n, index);
        EXPECT_EQ(PointX(3 + n, 2), x);
        EXPECT_EQ(PointT(3 + n, 2), v);
        EXPECT_EQ(0.0, context[0]);
        ++n;
    }
    EXPECT_EQ(7, n);
    EXPECT_EQ(0, view.ApplyDrift());
    EXPECT_EQ(0.0, view.GetTimeOffset(3));
}

TEST(CMagArrayChannel, OneChannelIsTheArrayPointByPoint)
{
    CMagArray array;
    array.Reset("ONE");
    array.SetChannelCount(1);
    for (int r = 0; r < 4; ++r) {
        const double X = r, Y = -r, Z = 1, A = 2, T = 10.0 * r;
        array.AddRecord(&X, &Y, 0.0, &T, &Z, &A);
    }
    CMagArrayChannel view;
    view.Bind(0, &array);
    EXPECT_EQ("channel#0", view.ObjectName());
    ASSERT_EQ(4, view.GetCount());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(array.GetX(i), view.GetX(i));
        EXPECT_EQ(array.GetValue(i), view.GetValue(i));
    }
    // Its columns are the array's: with one channel every entry.
    CMagData::Columns columns;
    double context[kPointContextSize] = {};
    ASSERT_TRUE(view.GetColumns(&columns, context, kPointContextSize));
    EXPECT_EQ(4, columns.count);
    EXPECT_EQ(1, columns.stride);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(array.GetX(i), columns.x[i]);
        EXPECT_EQ(array.GetValue(i), columns.value[i]);
    }
}

// A view hands out its channel of the array's columns over the window, every nch-th entry, and
// the context its points carry: the walks over many points then read them in place.
TEST(CMagArrayChannel, ColumnsAreTheChannelOfTheWindowEveryNchEntry)
{
    CMagArray array;
    FillArray(array);
    ASSERT_EQ(1, array.SelectWindow(2, 11));
    for (int c = 0; c < kChannels; ++c) {
        CMagArrayChannel view;
        view.Bind(c, &array);
        view.SetNonlinearParam(0, 0, 0.25 * (c + 1));  // a shift, so that the context is not 0
        CMagData::Columns columns;
        double context[kPointContextSize] = {};
        ASSERT_TRUE(view.GetColumns(&columns, context, kPointContextSize)) << c;
        ASSERT_EQ(view.GetCount(), columns.count);
        EXPECT_EQ(kChannels, columns.stride);
        for (int i = 0; i < columns.count; ++i) {
            double x = 0, y = 0, z = 0, value = 0, own[kPointContextSize] = {};
            ASSERT_EQ(1, view.GetPoint(i, &x, &y, &z, &value, own, kPointContextSize, 0));
            const std::size_t at = static_cast<std::size_t>(i) * columns.stride;
            EXPECT_EQ(x, columns.x[at]) << c << " " << i;
            EXPECT_EQ(y, columns.y[at]) << c << " " << i;
            EXPECT_EQ(z, columns.z[at]) << c << " " << i;
            EXPECT_EQ(value, columns.value[at]) << c << " " << i;
            for (int k = 0; k < kPointContextSize; ++k) EXPECT_EQ(own[k], context[k]) << k;
        }
    }
    CMagArrayChannel unbound;
    CMagData::Columns columns;
    double context[kPointContextSize] = {};
    EXPECT_FALSE(unbound.GetColumns(&columns, context, kPointContextSize));
}

// The same points as a fit sees them through views of an array and through ordinary lines.
struct Fit {
    CMagDataCollection collection;
    CMagObjectList list;
    CMagFitProblem problem;

    void Finish(CMagObject* source, const std::vector<CMagProfile*>& lines)
    {
        list.Add(source);
        auto* background = new CMagLinearBackground;
        background->SetLinearParam(0, 0, 0.2);
        background->SetLinearParam(1, 0, -0.1);
        background->SetLinearParam(2, 0, 0.05);
        background->SetLinearParam(3, 0, 7.0);
        list.Add(background);
        for (std::size_t c = 0; c < lines.size(); ++c) {
            collection.Add(lines[c]);
            if (c == 0) continue;
            // A level and shifts per channel, as -S frees them (and more).
            lines[c]->SetLinearParam(0, 0, 1.5 * c);
            lines[c]->SetNonlinearParam(0, 0, 0.2 * c);
            lines[c]->SetNonlinearParam(1, 0, -0.1 * c);
            list.Add(lines[c]);
        }
        problem.dataCollection = &collection;
        problem.objectList = &list;
        problem.SetEarthField(65.6, -12.27, 90.0);
        collection.UpdateBounds();
        int nL = 0, nN = 0;
        list.UpdateOffsets(&nL, &nN);
    }
};

CMagObject* MakeSource(bool monopole)
{
    CMagObject* source = nullptr;
    if (monopole) {
        source = new CMagMonopole;
        source->SetLinearParam(0, 0, 900.0);
    } else {
        source = new CMagDipole(0);
        source->SetLinearParam(0, 0, 300.0);
        source->SetLinearParam(1, 0, -200.0);
        source->SetLinearParam(2, 0, 800.0);
    }
    source->SetNonlinearParam(0, 0, 410.0);
    source->SetNonlinearParam(1, 0, 252.0);
    source->SetNonlinearParam(2, 0, 4.0);
    return source;
}

TEST(CMagArrayChannel, FitOverViewsEqualsFitOverOrdinaryLines)
{
    for (bool monopole : {false, true}) {
        CMagArray array;  // declared first: it outlives the views the collections hold
        FillArray(array);
        Fit views, lines;
        std::vector<CMagProfile*> viewSets, lineSets;
        for (int c = 0; c < kChannels; ++c) {
            auto* view = new CMagArrayChannel;
            view->Bind(c, &array);
            viewSets.push_back(view);
            auto* line = new CMagProfile;
            line->Reset("line");
            for (int r = 0; r < kRecords; ++r)
                line->AddPoint(PointX(r, c), PointY(r, c), 0.0, PointT(r, c), PointZ(r, c));
            lineSets.push_back(line);
        }
        ASSERT_EQ(1, array.SelectWindow(0, kRecords));
        views.Finish(MakeSource(monopole), viewSets);
        lines.Finish(MakeSource(monopole), lineSets);

        int m = 0, nL = 0, nN = 0;
        ASSERT_EQ(1, views.problem.GetCounts(&m, &nL, &nN));
        int m2 = 0, nL2 = 0, nN2 = 0;
        lines.problem.GetCounts(&m2, &nL2, &nN2);
        ASSERT_EQ(kChannels * kRecords, m);
        ASSERT_EQ(m, m2);
        ASSERT_EQ(nL, nL2);
        ASSERT_EQ(nN, nN2);

        std::vector<double> a(m), b(m);
        ASSERT_EQ(1, views.problem.ComputeModel(a.data(), m, 1));
        ASSERT_EQ(1, lines.problem.ComputeModel(b.data(), m, 1));
        for (int i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(b[i], a[i]) << i;

        const int n = nL + nN;
        std::vector<double> J(static_cast<std::size_t>(m) * n), K(J.size());
        ASSERT_EQ(1, views.problem.GetJacobian(J.data(), 1));
        ASSERT_EQ(1, lines.problem.GetJacobian(K.data(), 1));
        for (std::size_t i = 0; i < J.size(); ++i) EXPECT_DOUBLE_EQ(K[i], J[i]) << i;

        // Stored model values reach the array's channels.
        ASSERT_EQ(1, views.problem.StoreModel(0, 0));
        ASSERT_EQ(1, lines.problem.StoreModel(0, 0));
        for (int c = 0; c < kChannels; ++c)
            for (int r = 0; r < kRecords; ++r)
                EXPECT_DOUBLE_EQ(lineSets[c]->GetComputedValue(r),
                                 array.GetComputedValue(r * kChannels + c));
    }
}

}  // namespace
