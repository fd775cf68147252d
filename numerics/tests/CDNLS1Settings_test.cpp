#include "CDNLS1Settings.h"

#include <gtest/gtest.h>

namespace {

void ExpectAllDefaults(const CDNLS1Settings& s)
{
    EXPECT_EQ(s.iterationCounter, 0);
    EXPECT_EQ(s.MAXFEV, -1);
    EXPECT_EQ(s.singlePointIndex, -1);
    EXPECT_EQ(s.EPSFCN, -1.0);
    EXPECT_EQ(s.X, nullptr);
    EXPECT_EQ(s.IPVT, nullptr);
    EXPECT_EQ(s.FVEC, nullptr);
    EXPECT_EQ(s.FJAC, nullptr);
    EXPECT_EQ(s.DIAG, nullptr);
    EXPECT_EQ(s.QTF, nullptr);
    EXPECT_EQ(s.WA1, nullptr);
    EXPECT_EQ(s.WA2, nullptr);
    EXPECT_EQ(s.WA3, nullptr);
    EXPECT_EQ(s.WA4, nullptr);
    EXPECT_EQ(s.N, 0);
    EXPECT_EQ(s.M, 0);
    for (int v : {s.IOPT, s.LDFJAC, s.MODE, s.NPRINT, s.INFO, s.NFEV, s.NJEV, s.spareInt})
        EXPECT_EQ(v, -1);
    for (double v : {s.FTOL, s.XTOL, s.GTOL, s.FACTOR, s.spareDouble})
        EXPECT_EQ(v, -1.0);
    EXPECT_EQ(s.notAllocated, 1);
    EXPECT_EQ(s.FCN, nullptr);
}

TEST(CDNLS1Settings, StartsInTheAllDefaultsState)
{
    CDNLS1Settings s;
    ExpectAllDefaults(s);
}

TEST(CDNLS1Settings, InitDefaultsFreesTheArraysAndResetsEveryField)
{
    CDNLS1Settings s;
    s.Allocate(3, 10);
    s.IOPT = 3;
    s.MAXFEV = 10000;
    s.FTOL = 1e-3;
    s.iterationCounter = 7;
    s.InitDefaults();
    ExpectAllDefaults(s);
}

TEST(CDNLS1Settings, AllocateSizesTheRecordAndXHoldsTheParametersWhenPointsAreFewer)
{
    CDNLS1Settings s;
    s.iterationCounter = 4;
    s.Allocate(6, 2);
    ASSERT_EQ(s.notAllocated, 0);
    EXPECT_EQ(s.N, 6);
    EXPECT_EQ(s.M, 2);
    EXPECT_EQ(s.LDFJAC, 2);
    EXPECT_EQ(s.iterationCounter, 0);
    // The six parameters are copied into X; the sanitizer build catches a short block.
    for (int j = 0; j < 6; ++j)
        s.X[j] = j;
    for (int j = 0; j < 6; ++j) {
        s.IPVT[j] = j;
        s.DIAG[j] = s.QTF[j] = s.WA1[j] = s.WA2[j] = s.WA3[j] = j;
    }
    for (int i = 0; i < 12; ++i)
        s.FJAC[i] = i;
    for (int i = 0; i < 2; ++i)
        s.FVEC[i] = s.WA4[i] = i;
}

TEST(CDNLS1Settings, ASmallerRunReusesTheArraysAndFollowsItsSizes)
{
    CDNLS1Settings s;
    s.Allocate(4, 50);
    const double* fjac = s.FJAC;
    const double* x = s.X;
    const double* fvec = s.FVEC;
    const int* ipvt = s.IPVT;
    s.iterationCounter = 3;

    s.Allocate(3, 20);
    EXPECT_EQ(s.FJAC, fjac);
    EXPECT_EQ(s.X, x);
    EXPECT_EQ(s.FVEC, fvec);
    EXPECT_EQ(s.IPVT, ipvt);
    EXPECT_EQ(s.M, 20);
    EXPECT_EQ(s.LDFJAC, 20);
    EXPECT_EQ(s.N, 3);
    EXPECT_EQ(s.iterationCounter, 0);
    EXPECT_EQ(s.notAllocated, 0);
}

TEST(CDNLS1Settings, FreeArraysEmptiesTheRecordAndAllocateWorksAgain)
{
    CDNLS1Settings s;
    s.Allocate(2, 5);
    s.iterationCounter = 2;
    s.FreeArrays();
    EXPECT_EQ(s.X, nullptr);
    EXPECT_EQ(s.FJAC, nullptr);
    EXPECT_EQ(s.WA4, nullptr);
    EXPECT_EQ(s.N, 0);
    EXPECT_EQ(s.M, 0);
    EXPECT_EQ(s.iterationCounter, 0);
    EXPECT_EQ(s.notAllocated, 1);
    s.FreeArrays();  // twice is harmless

    // Even an empty problem gets real arrays, never a record flagged allocated without them.
    s.Allocate(0, 0);
    EXPECT_EQ(s.notAllocated, 0);
    EXPECT_NE(s.X, nullptr);
    EXPECT_NE(s.FVEC, nullptr);
}

} // namespace
