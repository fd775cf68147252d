#include "CDNLS1Settings.h"

#include <algorithm>
#include <cstdlib>

namespace {

// malloc(0) may answer null, which would read as a failure: every block gets at least one entry.
template <typename T>
T* AllocateBlock(long count)
{
    return static_cast<T*>(std::malloc(sizeof(T) * static_cast<std::size_t>(std::max(1L, count))));
}

template <typename T>
void FreeBlock(T*& p)
{
    std::free(p);
    p = nullptr;
}

} // namespace

CDNLS1Settings::~CDNLS1Settings()
{
    FreeArrays();
}

void CDNLS1Settings::InitDefaults()
{
    FreeArrays();
    iterationCounter = 0;
    MAXFEV = -1;
    singlePointIndex = -1;
    EPSFCN = -1.0;
    N = 0;
    M = 0;
    IOPT = -1;
    LDFJAC = -1;
    MODE = -1;
    NPRINT = -1;
    INFO = -1;
    NFEV = -1;
    NJEV = -1;
    spareInt = -1;
    FTOL = -1.0;
    XTOL = -1.0;
    GTOL = -1.0;
    FACTOR = -1.0;
    spareDouble = -1.0;
    notAllocated = 1;
    FCN = nullptr;
}

void CDNLS1Settings::Allocate(int n, int m)
{
    if (N < n || M < m || notAllocated) {
        FreeArrays();
        const long ln = std::max(0, n);
        const long lm = std::max(0, m);
        IPVT = AllocateBlock<int>(ln);
        FVEC = AllocateBlock<double>(lm);
        FJAC = AllocateBlock<double>(ln * lm);
        DIAG = AllocateBlock<double>(ln);
        QTF = AllocateBlock<double>(ln);
        WA1 = AllocateBlock<double>(ln);
        WA2 = AllocateBlock<double>(ln);
        WA3 = AllocateBlock<double>(ln);
        WA4 = AllocateBlock<double>(lm);
        X = AllocateBlock<double>(std::max(lm, ln));
        if (!IPVT || !FVEC || !FJAC || !DIAG || !QTF || !WA1 || !WA2 || !WA3 || !WA4 || !X) {
            FreeArrays();
            return;
        }
    }
    M = m;
    LDFJAC = m;
    N = n;
    notAllocated = 0;
    iterationCounter = 0;
}

void CDNLS1Settings::FreeArrays()
{
    FreeBlock(X);
    FreeBlock(IPVT);
    FreeBlock(FVEC);
    FreeBlock(FJAC);
    FreeBlock(DIAG);
    FreeBlock(QTF);
    FreeBlock(WA1);
    FreeBlock(WA2);
    FreeBlock(WA3);
    FreeBlock(WA4);
    N = 0;
    M = 0;
    iterationCounter = 0;
    notAllocated = 1;
}
