// Least-absolute-deviations solution of an overdetermined linear system A x ~ b: minimises
// sum |A_i x - b_i| by a simplex method on the basic rows (the rows the solution fits exactly).
// The first basic rows come from Gauss-Jordan elimination with complete pivoting; every later
// iteration exchanges one basic row and may pass over several break points. The basis factor stays
// triangular because the working variables are transformed instead of the matrix being factorised.
//
// Matrices here are stored row after row: element (i, c) of an m x n matrix is A[i * n + c].
#ifndef NUMERICS_SOLVEL1_H
#define NUMERICS_SOLVEL1_H

// Size of the text buffer SolveL1 writes its status into (the terminating NUL included). Every
// status text fits.
constexpr int kL1TextSize = 120;

// Status values of an L1 solution.
constexpr int kL1Unique = 0;      // the solution vector is unique
constexpr int kL1NotUnique = 1;   // perhaps not unique, or the matrix is rank-deficient
constexpr int kL1Premature = -1;  // stopped early: ill-conditioning, the iteration cap or the callback

// Optional caller record: tolerances and callback in, results out.
struct CL1Settings
{
    double tol1 = 1e-16;  // pivot tolerance
    double tol2 = 1e-11;  // zero and rank tolerance
    int rank = 0;         // out: number of basic rows
    int iterations = 0;   // out: pivots of the first phase plus basis exchanges
    int status = 0;       // out: kL1Unique, kL1NotUnique or kL1Premature
    double sum = 0.0;     // out: sum |r_i| at the solution
    int (*callback)() = nullptr;  // in, may be null: a non-zero answer abandons the solution
};

// Solves A x ~ b in the L1 sense. A: m rows of n values (row after row), not changed. b: m values.
// x: n values out. settings: null for the defaults (tolerances 1e-16 and 1e-11, no callback);
// otherwise its tolerances and callback are used and its result fields filled.
// fitted (m values, or null): fitted_i = b_i + r_i with r = A x - b; then *rms = sqrt(sum r^2 / m)
// (0 when m = 0), *maxres = max |r_i| and, when errors is given, the n errors are set to 0 (the L1
// fit gives no error estimates). rms and maxres must be given with fitted.
// text (null, or kL1TextSize chars): receives the status text.
// Result: 1 when the solver ran (whatever its status), 0 when work space is not available (then
// nothing is written).
int SolveL1(int m, int n, const double* A, const double* b, double* x, CL1Settings* settings,
            double* fitted, double* rms, double* maxres, double* errors, char* text);

// Obtains the work space and runs L1Simplex on the working matrix A (m x n row after row, changed).
// r receives the m residuals A x - b. Result 1, or 0 when the work space is not available (then
// nothing is run).
int RunL1Simplex(int m, int n, double* A, const double* b, double tol1, double tol2, int (*callback)(),
                 double* x, double* r, int* rank, int* iterations, int* status, double* sum);

// Work space of L1Simplex, sized by RunL1Simplex. The column bookkeeping lives entirely in T.
struct L1Work
{
    int* order;     // m: row order, positions 0..k-1 hold the basic rows
    int* sign;      // m: +1 or -1 per row
    int* queue;     // m: break-point candidates of one line search (a heap of positions)
    double* grad;   // n: gradient g
    double* rhs;    // n: basic right-hand side h
    double* mult;   // n: multipliers / working solution y
    double* rate;   // m: rates along the search direction
    double* ratio;  // m: break-point ratios
    double* basis;  // n(n+3)/2: packed upper-triangular basis factor
    double* trans;  // n x n: transformation T (x = T z), row after row
    double* unit;   // n: unit vector / direction
};

// The core. A: working matrix (m x n row after row), transformed in place by column operations.
// r: m residuals out. The iteration count is capped generously; reaching the cap ends with
// kL1Premature so that degenerate data can never loop for ever.
void L1Simplex(int m, int n, double* A, const double* b, double tol1, double tol2, int (*callback)(),
               double* x, double* r, int* rank, int* iterations, int* status, double* sum,
               const L1Work& work);

// Solves with the packed k x k upper-triangular factor M: mode 1 solves M out = rhs (back
// substitution), mode 2 solves M^T out = rhs (forward substitution). Row t (1-based) of M holds
// columns t..k followed by one spare slot, and starts after the k + 2 - u elements of every earlier
// row u.
void SolvePackedTriangular(int mode, int k, const double* M, const double* rhs, double* out);

#endif
