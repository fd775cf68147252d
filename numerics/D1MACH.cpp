#include "D1MACH.h"

#include <limits>

#include "XERMSG.h"

double D1MACH(const int* I)
{
    switch (*I) {
    case 1: return std::numeric_limits<double>::min();
    case 2: return std::numeric_limits<double>::max();
    case 3: return std::numeric_limits<double>::epsilon() / 2.0;
    case 4: return std::numeric_limits<double>::epsilon();
    case 5: return 0.30102999566398119521;
    default: break;
    }
    const int nerr = 1;
    const int level = 2;
    XERMSG("SLATEC", "D1MACH", "I OUT OF BOUNDS", &nerr, &level, 6, 6, 15);
    return 0.0;
}

int I1MACH(const int* /*I*/)
{
    return 0;
}
