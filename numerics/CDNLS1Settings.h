// CDNLS1Settings: the settings and work arrays of one DNLS1 run, named after DNLS1's arguments.
//
// An int field of -1, or a double field holding exactly -1.0, asks the runner for that field's
// default (RunDNLS1). The arrays are allocated with malloc by Allocate and kept across runs while
// they are large enough; FreeArrays releases them (the destructor does so too).
#ifndef NUMERICS_CDNLS1SETTINGS_H
#define NUMERICS_CDNLS1SETTINGS_H

#include "DNLS1.h"

class CDNLS1Settings {
public:
    // The all-defaults state (see InitDefaults).
    CDNLS1Settings() = default;
    ~CDNLS1Settings();

    CDNLS1Settings(const CDNLS1Settings&) = delete;
    CDNLS1Settings& operator=(const CDNLS1Settings&) = delete;

    // Frees any arrays, then: counter 0, arrays null, N = M = 0, not-allocated flag 1, FCN null,
    // every other int -1 and every other double -1.0.
    void InitDefaults();

    // When N < n or M < m: FreeArrays, then allocate IPVT (n ints), FVEC (m), FJAC (n * m),
    // DIAG, QTF, WA1, WA2, WA3 (n each), WA4 (m) and X (max(m, n), since the n parameters are
    // copied into it). A failed allocation frees everything and leaves the flag at 1. Otherwise,
    // and when the arrays were large enough already: M := m, LDFJAC := m, N := n, flag 0,
    // counter 0.
    void Allocate(int n, int m);
    // Frees every array; N := 0, M := 0, counter 0, flag 1.
    void FreeArrays();

    int iterationCounter = 0;  // iteration reports so far
    int MAXFEV = -1;
    int singlePointIndex = -1;  // -1: all points
    double EPSFCN = -1.0;
    double* X = nullptr;
    int* IPVT = nullptr;
    double* FVEC = nullptr;
    // M x N Jacobian work space (leading dimension M); after a run the N x N correlation matrix
    // with leading dimension N (IOPT 3) or M (otherwise).
    double* FJAC = nullptr;
    double* DIAG = nullptr;
    double* QTF = nullptr;
    double* WA1 = nullptr;
    double* WA2 = nullptr;
    double* WA3 = nullptr;
    double* WA4 = nullptr;
    int N = 0;
    int M = 0;
    int IOPT = -1;
    int LDFJAC = -1;
    int MODE = -1;
    int NPRINT = -1;
    int INFO = -1;
    int NFEV = -1;
    int NJEV = -1;
    int spareInt = -1;  // no meaning assigned
    double FTOL = -1.0;
    double XTOL = -1.0;
    double GTOL = -1.0;
    double FACTOR = -1.0;
    double spareDouble = -1.0;  // no meaning assigned
    int notAllocated = 1;
    DNLS1Fcn FCN = nullptr;
};

#endif
