#include "DENORM.h"

#include <cmath>

namespace {

// Squares of components between these limits can be summed directly in any order without
// overflow or loss to underflow, for up to RGIANT / limit components.
const double kDwarf = 3.834e-20;
const double kGiant = 1.304e19;

// Adds (value/scale)^2 to a sum kept relative to the largest value seen so far.
void AddScaled(double value, double& scale, double& sum)
{
    if (value > scale) {
        const double ratio = scale / value;
        sum = 1.0 + sum * ratio * ratio;
        scale = value;
    } else if (value != 0.0) { // NaN included: it must reach the sum
        const double ratio = value / scale;
        sum += ratio * ratio;
    }
}

} // namespace

double DENORM(const int* N, const double* X)
{
    const int n = *N;
    if (n <= 0)
        return 0.0;
    const double giantLimit = kGiant / static_cast<double>(n);

    double largeScale = 0.0, largeSum = 0.0; // components above giantLimit
    double smallScale = 0.0, smallSum = 0.0; // components at or below kDwarf
    double middleSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(X[i]);
        if (a > kDwarf && a < giantLimit)
            middleSum += a * a;
        else if (a <= kDwarf)
            AddScaled(a, smallScale, smallSum);
        else
            AddScaled(a, largeScale, largeSum); // large, or NaN
    }

    if (largeSum != 0.0)
        return largeScale * std::sqrt(largeSum + (middleSum / largeScale) / largeScale);
    if (middleSum != 0.0) {
        // The small group can matter only when the middle sum is itself tiny.
        if (middleSum >= smallScale)
            return std::sqrt(middleSum * (1.0 + (smallScale / middleSum) * (smallScale * smallSum)));
        return std::sqrt(smallScale * (middleSum / smallScale + smallScale * smallSum));
    }
    return smallScale * std::sqrt(smallSum);
}
