#include "Median.h"

#include <algorithm>
#include <cmath>

namespace {

// Numbers in ascending order, every NaN after them: a strict weak order even with NaN present.
bool Before(double a, double b)
{
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

void SortAscending(double* v, int n)
{
    if (v == nullptr || n < 2) return;
    std::stable_sort(v, v + n, Before);
}

int Median(double* v, int n, double* m)
{
    if (v == nullptr || m == nullptr || n < 1) return 0;
    if (n == 1) {
        *m = v[0];
        return 1;
    }
    SortAscending(v, n);
    if (n % 2 == 0)
        *m = (v[n / 2 - 1] + v[n / 2]) / 2.0;
    else
        *m = v[(n - 1) / 2];
    return 1;
}
