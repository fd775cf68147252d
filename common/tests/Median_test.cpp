// Medians against std::nth_element, and the sort against an insertion sort written here.
#include "Median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The oracle's order: numbers ascending, NaN after every number.
bool Before(double a, double b)
{
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

double NthElementMedian(std::vector<double> v)
{
    const std::size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + n / 2, v.end(), Before);
    const double upper = v[n / 2];
    if (n % 2 == 1) return upper;
    std::nth_element(v.begin(), v.begin() + (n / 2 - 1), v.end(), Before);
    return (v[n / 2 - 1] + upper) / 2.0;
}

bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(Median, SmallCases)
{
    struct Case {
        std::vector<double> v;
        double median;
    };
    const Case cases[] = {{{3, 1, 2}, 2.0}, {{4, 1, 3, 2}, 2.5}, {{7.5}, 7.5}, {{-1, -1}, -1.0}};
    for (const Case& k : cases) {
        std::vector<double> v = k.v;
        double m = 0.0;
        ASSERT_EQ(1, Median(v.data(), static_cast<int>(v.size()), &m));
        EXPECT_EQ(k.median, m);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

TEST(Median, NoValuesIsAFailureThatReadsNothing)
{
    double m = 42.0;
    EXPECT_EQ(0, Median(nullptr, 0, &m));
    double v[1] = {5.0};
    EXPECT_EQ(0, Median(v, 0, &m));
    EXPECT_EQ(0, Median(v, -3, &m));
    EXPECT_EQ(42.0, m);
}

TEST(Median, MatchesNthElementOnRandomWindows)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::uniform_int_distribution<int> size(1, 200), coin(0, 9), small(0, 5);
    for (int round = 0; round < 400; ++round) {
        const bool withNaN = round % 2 == 1;
        std::vector<double> v(size(rng));
        // Repeated small integers give ties, which the stable order must keep.
        for (double& x : v) x = round % 3 == 0 ? small(rng) : value(rng);
        if (withNaN)
            for (double& x : v)
                if (coin(rng) == 0) x = std::nan("");
        const double expected = NthElementMedian(v);
        double m = 0.0;
        ASSERT_EQ(1, Median(v.data(), static_cast<int>(v.size()), &m));
        EXPECT_TRUE(SameValue(expected, m)) << "round " << round;
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), Before));
    }
}

TEST(SortAscending, GivesTheOrderOfAnInsertionSortAndIsStable)
{
    // Values with equal keys that differ in their bits (0.0 and -0.0) show the stability.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 4);
    const double keys[5] = {0.0, -0.0, 1.0, -2.0, 1.0};
    for (int round = 0; round < 50; ++round) {
        std::vector<double> v(37);
        for (double& x : v) x = keys[pick(rng)];
        std::vector<double> expected = v;
        for (std::size_t i = 1; i < expected.size(); ++i) {
            const double key = expected[i];
            std::size_t j = i;
            while (j > 0 && expected[j - 1] > key) {
                expected[j] = expected[j - 1];
                --j;
            }
            expected[j] = key;
        }
        SortAscending(v.data(), static_cast<int>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(std::signbit(expected[i]), std::signbit(v[i])) << i;
        EXPECT_EQ(expected, v);
    }
}

TEST(SortAscending, NaNGoesLastInItsOwnOrder)
{
    double v[6] = {3.0, std::nan(""), 1.0, -std::nan(""), 2.0, -5.0};
    SortAscending(v, 6);
    EXPECT_EQ(-5.0, v[0]);
    EXPECT_EQ(1.0, v[1]);
    EXPECT_EQ(2.0, v[2]);
    EXPECT_EQ(3.0, v[3]);
    EXPECT_TRUE(std::isnan(v[4]) && !std::signbit(v[4]));
    EXPECT_TRUE(std::isnan(v[5]) && std::signbit(v[5]));
}

}  // namespace
