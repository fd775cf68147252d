#include "SvdLeastSquares.h"

#include "SVD.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

inline std::size_t At(int row, int col, int ld)
{
    return static_cast<std::size_t>(row) + static_cast<std::size_t>(col) * static_cast<std::size_t>(ld);
}

// Reorders the columns of X (rows x cols, leading dimension ld) so that new column j is old column
// from[j]. Each cycle of the permutation is followed once, with one column held in buffer, so every
// column moves at most once.
void PermuteColumns(double* X, int rows, int ld, const std::vector<int>& from, double* buffer)
{
    const int cols = static_cast<int>(from.size());
    const std::size_t bytes = static_cast<std::size_t>(rows) * sizeof(double);
    std::vector<char> done(static_cast<std::size_t>(cols), 0);
    for (int start = 0; start < cols; ++start) {
        if (done[start] || from[start] == start) {
            done[start] = 1;
            continue;
        }
        if (rows > 0)
            std::memcpy(buffer, X + At(0, start, ld), bytes);
        int j = start;
        while (from[j] != start) {
            if (rows > 0)
                std::memcpy(X + At(0, j, ld), X + At(0, from[j], ld), bytes);
            done[j] = 1;
            j = from[j];
        }
        if (rows > 0)
            std::memcpy(X + At(0, j, ld), buffer, bytes);
        done[j] = 1;
    }
}

// Largest variance factor over the parameters: max_j sum_{k < rank} V(j,k)^2 / (w_k + c / w_k)^2.
double LargestVarianceFactor(const double* V, const double* W, int n, int rank, double c)
{
    double largest = 0.0;
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int k = 0; k < rank; ++k) {
            const double damped = W[k] + c / W[k];
            const double v = V[At(j, k, n)];
            sum += v * v / (damped * damped);
        }
        if (sum > largest)
            largest = sum;
    }
    return largest;
}

}  // namespace

int SvdLeastSquares(const double* A, const double* b, double* x, double* U, double* V, double* W,
                    double* Wout, double* work, const int* NM, const int* M, const int* N,
                    const double* cut, const double* vthr, const double* limit, double* c, int* rank)
{
    const int ld = *NM;
    const int m = *M;
    const int n = *N;
    const int one = 1;
    int ierr = 0;
    *rank = 0;
    SVD(NM, M, N, A, W, &one, U, &one, V, &ierr, Wout);
    if (ierr > 0)
        return 1;

    // Descending order of |W|, decided exactly as an exchange sort that also exchanges equal
    // neighbours, but on indices only; U and V columns are then moved once each.
    std::vector<int> from(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int j = 0; j < n; ++j)
        from[j] = j;
    for (int pass = 1; pass < n; ++pass)
        for (int j = 0; j < n - pass; ++j)
            if (std::fabs(W[from[j]]) <= std::fabs(W[from[j + 1]]))
                std::swap(from[j], from[j + 1]);
    for (int j = 0; j < n; ++j)
        Wout[j] = W[from[j]];
    for (int j = 0; j < n; ++j)
        W[j] = Wout[j];
    PermuteColumns(V, n, n, from, work);
    PermuteColumns(U, m, ld, from, work);

    // A zero matrix (or no rows or columns) has no solution to offer; the rank says so.
    if (n < 1 || W[0] == 0.0)
        return 1;
    const double threshold = *cut * std::fabs(W[0]);
    int kept = 0;
    while (kept < n && std::fabs(W[kept]) > threshold)
        ++kept;
    *rank = kept;

    for (int k = 0; k < kept; ++k)
        for (int j = 0; j < n; ++j)
            if (std::fabs(V[At(j, k, n)]) < *vthr)
                V[At(j, k, n)] = 0.0;

    // Doubling stops once c has grown past every finite value: a damping that can never satisfy
    // the limit (c <= 0, or a negative limit) must not loop for ever.
    double damping = *c;
    while (damping > 0.0 && std::isfinite(damping) &&
           LargestVarianceFactor(V, W, n, kept, damping) > *limit)
        damping *= 2.0;
    *c = damping;

    for (int k = 0; k < n; ++k)
        Wout[k] = W[k];
    for (int k = 0; k < kept; ++k)
        W[k] = W[k] + damping / W[k];

    for (int j = 0; j < n; ++j)
        x[j] = 0.0;
    for (int k = 0; k < kept; ++k) {
        double s = 0.0;
        for (int i = 0; i < m; ++i)
            s += U[At(i, k, ld)] * b[i];
        s /= W[k];
        for (int j = 0; j < n; ++j)
            x[j] += s * V[At(j, k, n)];
    }
    return 0;
}
