#include "LinearStepMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "NumberText.h"

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// a * b + c, or kMost when it overflows.
std::uint64_t MultiplyAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    std::uint64_t product, sum;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return kMost;
    return sum;
}

}  // namespace

LinearStepNeed MeasureLinearStep(int m, int n)
{
    LinearStepNeed need;
    need.points = m;
    need.parameters = n;
    const std::uint64_t points = static_cast<std::uint64_t>(std::max(m, 0));
    const std::uint64_t parameters = static_cast<std::uint64_t>(std::max(n, 0));
    // Doubles: the design and U (m x n each), V (n x n), the vectors of both (observed, fitted
    // and work per point, x, errors, the singular values and work per parameter).
    std::uint64_t doubles = MultiplyAdd(parameters, parameters, 4 * parameters + 4 * points);
    doubles = MultiplyAdd(2 * points, parameters, doubles);
    need.bytes = MultiplyAdd(doubles, sizeof(double), 0);
    return need;
}

std::uint64_t MemoryLimitBytes()
{
    std::uint64_t limit = kMost;
    struct rlimit space {};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        limit = static_cast<std::uint64_t>(space.rlim_cur);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = std::min(limit, MultiplyAdd(static_cast<std::uint64_t>(pages),
                                            static_cast<std::uint64_t>(pageSize), 0));
    return limit;
}

std::string LinearStepMemoryText(const LinearStepNeed& need)
{
    return FormatText(
        "The linear step needs %.1lf MB of memory (%d free parameters at %d points), more than "
        "there is. Stop.\n",
        static_cast<double>(need.bytes) / 1e6, need.parameters, need.points);
}
