#include "CMagObjectList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamText_helpers.h"

namespace {

// A fit object that counts its destruction and can claim to contribute to the model.
class Probe : public CMagObject {
public:
    Probe(int nL, int nN, const char* name, int* deaths = nullptr, int contributes = 1)
        : CMagObject(0, nL, nN, "probe", name), m_deaths(deaths), m_contributes(contributes) {}
    ~Probe() override
    {
        if (m_deaths) ++*m_deaths;
    }
    int ContributesToModel() override { return m_contributes; }

private:
    int* m_deaths;
    int m_contributes;
};

// Sets every linear value of obj to base + i and every nonlinear value to base + 100 + i.
void NumberValues(CMagObject* obj, double base)
{
    for (int i = 0; i < obj->GetTotalLinearCount(); ++i) obj->SetLinearParam(i, 0, base + i);
    for (int i = 0; i < obj->GetTotalNonlinearCount(); ++i)
        obj->SetNonlinearParam(i, 0, base + 100 + i);
}

// Members A (6 linear, 3 nonlinear, values 10.. and 110..) and B (4 linear, values 20..).
class TwoMemberList : public ::testing::Test {
protected:
    TwoMemberList()
    {
        NumberValues(a, 10);
        NumberValues(b, 20);
        list.Add(a);
        list.Add(b);
    }
    CMagObjectList list;
    Probe* a = new Probe(6, 3, "A");
    Probe* b = new Probe(4, 0, "B");
};

TEST(CMagObjectListTest, EmptyList)
{
    CMagObjectList list;
    EXPECT_EQ(list.GetLinearCount(), 0);
    EXPECT_EQ(list.GetNonlinearCount(), 0);
    int lin = 7, non = 7;
    EXPECT_EQ(list.GetDerivativeKinds(&lin, &non), 1);
    EXPECT_EQ(lin, 0);
    EXPECT_EQ(non, 0);
    list.Rewind();
    EXPECT_EQ(list.Next(&non, &lin), nullptr);
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_EQ(CaptureText([&](FILE* f) { list.Print(f); }), "");
}

TEST_F(TwoMemberList, OffsetsOfTheTwoMemberLayout)
{
    EXPECT_EQ(list.GetNonlinearCount(), 3);
    EXPECT_EQ(list.GetLinearCount(), 10);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItem(1), b);
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);

    const struct { CMagObject* obj; int nonlinear; int linear; } expected[] = {
        {a, 0, 3}, {b, 3, 9},
    };
    list.Rewind();
    for (const auto& e : expected) {
        int non = -5, lin = -5;
        ASSERT_EQ(list.Next(&non, &lin), e.obj);
        EXPECT_EQ(non, e.nonlinear);
        EXPECT_EQ(lin, e.linear);
        EXPECT_EQ(e.obj->GetNonlinearOffset(), e.nonlinear);
        EXPECT_EQ(e.obj->GetLinearOffset(), e.linear);
    }
    int non, lin;
    EXPECT_EQ(list.Next(&non, &lin), nullptr);
}

TEST_F(TwoMemberList, ExchangeFollowsTheGlobalLayout)
{

    const double s = -1.0;
    const struct { int linearOnly; std::vector<double> buf; } cases[] = {
        {0, {s, s, s, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23}},
        {1, {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, s, s, s}},
    };
    for (const auto& c : cases) {
        std::vector<double> buf(13, s);
        EXPECT_EQ(list.ExchangeParameters(0, buf.data(), 13, 0, c.linearOnly, ParamValue), 10);
        EXPECT_EQ(buf, c.buf) << c.linearOnly;
    }
    std::vector<double> buf(3, s);
    EXPECT_EQ(list.ExchangeParameters(0, buf.data(), 3, 1, 0, ParamValue), 3);
    EXPECT_EQ(buf, (std::vector<double>{110, 111, 112}));
    EXPECT_EQ(list.ExchangeParameters(0, buf.data(), 3, 2, 0, ParamValue), 0);

    // Setting: the linear-only layout written back lands in the members.
    std::vector<double> in(10);
    for (int i = 0; i < 10; ++i) in[i] = 50.0 + i;
    EXPECT_EQ(list.ExchangeParameters(1, in.data(), 10, 0, 1, ParamError), 10);
    double errB[4];
    b->GetLinearParams(errB, 4, ParamError);
    EXPECT_EQ(errB[0], 56.0);
    EXPECT_EQ(errB[3], 59.0);
}

TEST_F(TwoMemberList, ShortBufferIsFilledOnlyAsFarAsItGoes)
{
    const double s = -1.0;
    const struct { int size; std::vector<double> buf; } cases[] = {
        {5, {s, s, s, 10, 11, s, s, s, s, s, s, s, s}},  // A gets room for 2, B none
        {2, {s, s, s, s, s, s, s, s, s, s, s, s, s}},    // both blocks start past the end
        {11, {s, s, s, 10, 11, 12, 13, 14, 15, 20, 21, s, s}},
    };
    for (const auto& c : cases) {
        std::vector<double> buf(13, s);
        EXPECT_EQ(list.ExchangeParameters(0, buf.data(), c.size, 0, 0, ParamValue), 10) << c.size;
        EXPECT_EQ(buf, c.buf) << c.size;
    }
}

TEST_F(TwoMemberList, FixingAfterAddTakesEffectAtUpdateOffsets)
{
    a->SetNonlinearParam(0, 1, 0.0);
    a->SetLinearParam(5, 1, 0.0);
    EXPECT_EQ(list.GetNonlinearCount(), 3);
    EXPECT_EQ(list.GetLinearCount(), 10);
    list.Rewind();
    int non, lin;
    list.Next(&non, &lin);
    list.Next(&non, &lin);
    EXPECT_EQ(non, 3);
    EXPECT_EQ(lin, 9);

    int linTotal = 0, nonTotal = 0;
    EXPECT_EQ(list.UpdateOffsets(&linTotal, &nonTotal), 1);
    EXPECT_EQ(linTotal, 9);
    EXPECT_EQ(nonTotal, 2);
    EXPECT_EQ(list.GetLinearCount(), 9);
    EXPECT_EQ(list.GetNonlinearCount(), 2);
    // UpdateOffsets rewinds.
    EXPECT_EQ(list.Next(&non, &lin), a);
    EXPECT_EQ(non, 0);
    EXPECT_EQ(lin, 2);
    EXPECT_EQ(list.Next(&non, &lin), b);
    EXPECT_EQ(non, 2);
    EXPECT_EQ(lin, 7);
}

TEST(CMagObjectListTest, DerivativeKindsOverContributingMembers)
{
    const struct {
        int aLin, aNon, aContributes, bLin, bNon, bContributes, lin, non;
    } cases[] = {
        {2, 2, 1, 1, 2, 1, 1, 2},
        {2, 2, 1, 0, 0, 0, 2, 2},  // a member that does not contribute does not count
        {1, 1, 0, 2, 1, 1, 2, 1},
        {2, 2, 0, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CMagObjectList list;
        Probe* a = new Probe(1, 1, "A", nullptr, c.aContributes);
        Probe* b = new Probe(1, 1, "B", nullptr, c.bContributes);
        a->SetLinearDerivativeKind(c.aLin);
        a->SetNonlinearDerivativeKind(c.aNon);
        b->SetLinearDerivativeKind(c.bLin);
        b->SetNonlinearDerivativeKind(c.bNon);
        list.Add(a);
        list.Add(b);
        int lin = -1, non = -1;
        EXPECT_EQ(list.GetDerivativeKinds(&lin, &non), 1);
        EXPECT_EQ(lin, c.lin);
        EXPECT_EQ(non, c.non);
    }
}

TEST(CMagObjectListTest, PrintNumbersTheReports)
{
    CMagObjectList list;
    list.Add(new Probe(0, 0, "first"));
    list.Add(new Probe(0, 0, "second"));
    list.Add(new Probe(0, 0, "third"));
    EXPECT_EQ(CaptureText([&](FILE* f) { list.Print(f); }),
              "\n\nObject #1\nprobe Name: first\n"
              "\n\nObject #2\nprobe Name: second\n"
              "\n\nObject #3\nprobe Name: third\n");
}

TEST(CMagObjectListTest, SharedMemberIsDeletedAtTheLastRelease)
{
    int deaths = 0;
    Probe* shared = new Probe(1, 1, "shared", &deaths);
    Probe* own = new Probe(1, 1, "own", &deaths);
    shared->AddReference();  // a second holder, such as the data collection
    {
        CMagObjectList list;
        list.Add(shared);
        list.Add(own);
        EXPECT_EQ(shared->GetReferenceCount(), 2);
        EXPECT_EQ(own->GetReferenceCount(), 1);
    }
    EXPECT_EQ(deaths, 1);  // only the member the list alone held
    EXPECT_EQ(shared->GetReferenceCount(), 1);
    CMagObject::ReleaseObject(shared);
    EXPECT_EQ(deaths, 2);
}

TEST(CMagObjectListTest, ReleaseAllEmptiesTheList)
{
    int deaths = 0;
    CMagObjectList list;
    list.Add(new Probe(2, 1, "a", &deaths));
    list.Add(new Probe(2, 1, "b", &deaths));
    list.ReleaseAll();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetLinearCount(), 0);
    EXPECT_EQ(list.GetNonlinearCount(), 0);
    int non, lin;
    list.Rewind();
    EXPECT_EQ(list.Next(&non, &lin), nullptr);
}

}  // namespace
