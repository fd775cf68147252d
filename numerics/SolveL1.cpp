#include "SolveL1.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Start of row t (0-based) of the packed k x k factor: every earlier row u holds k + 1 - u
// elements (columns u..k-1 and one spare slot).
inline std::size_t PackedRowStart(int k, int t)
{
    return static_cast<std::size_t>(t) * static_cast<std::size_t>(k + 2) -
           static_cast<std::size_t>(t) * static_cast<std::size_t>(t + 1) / 2;
}

// Element (t, c) of the packed factor, c >= t; c = k addresses the spare slot of row t, which holds
// the sub-diagonal element (t + 1, t) while the factor is Hessenberg.
inline double& Packed(double* M, int k, int t, int c)
{
    return M[PackedRowStart(k, t) + static_cast<std::size_t>(c - t)];
}

inline double PackedAt(const double* M, int k, int t, int c)
{
    return M[PackedRowStart(k, t) + static_cast<std::size_t>(c - t)];
}

// Every run ends after this many basis exchanges. Ordinary data needs a small multiple of n; the cap
// only stops cycling on degenerate data (exactly collinear or repeated rows).
inline long ExchangeCap(int m)
{
    return 20L * m + 100L;
}

void SwapColumns(double* A, int rows, int cols, int c1, int c2)
{
    for (int i = 0; i < rows; ++i) {
        double* row = A + static_cast<std::size_t>(i) * cols;
        std::swap(row[c1], row[c2]);
    }
}

// Column c of A -= f * column j.
void SubtractColumn(double* A, int rows, int cols, int c, int j, double f)
{
    for (int i = 0; i < rows; ++i) {
        double* row = A + static_cast<std::size_t>(i) * cols;
        row[c] -= f * row[j];
    }
}

const char* const kUniqueText = "L1: THE SOLUTION VECTOR IS UNIQUE. RANK=%d ITERATIONS=%d";
const char* const kNotUniqueText = "L1: THE SOLUTION VECTOR IS MOST PROBABLY NOT UNIQUE. RANK=%d ITERATIONS=%d";
const char* const kPrematureText =
    "L1: PREMATURE TERMINATION OF THE CALCULATION DUE TO VERY ILL-CONDITIONING OF MATRIX";

}  // namespace

void SolvePackedTriangular(int mode, int k, const double* M, const double* rhs, double* out)
{
    if (mode == 1) {
        for (int t = k - 1; t >= 0; --t) {
            double s = rhs[t];
            for (int c = t + 1; c < k; ++c)
                s -= PackedAt(M, k, t, c) * out[c];
            out[t] = s / PackedAt(M, k, t, t);
        }
    } else {
        for (int c = 0; c < k; ++c) {
            double s = rhs[c];
            for (int t = 0; t < c; ++t)
                s -= PackedAt(M, k, t, c) * out[t];
            out[c] = s / PackedAt(M, k, c, c);
        }
    }
}

void L1Simplex(int m, int n, double* A, const double* b, double tol1, double tol2, int (*callback)(),
               double* x, double* r, int* rank, int* iterations, int* status, double* sum,
               const L1Work& work)
{
    int* order = work.order;
    int* sign = work.sign;
    double* g = work.grad;
    double* h = work.rhs;
    double* y = work.mult;
    double* rate = work.rate;
    double* ratio = work.ratio;
    double* M = work.basis;
    double* T = work.trans;
    double* d = work.unit;
    int* queue = work.queue;

    auto a = [A, n](int i, int c) -> double& { return A[static_cast<std::size_t>(i) * n + c]; };

    int k = n;
    *status = kL1Unique;
    *iterations = 0;
    *sum = 0.0;
    for (int i = 0; i < m; ++i) {
        order[i] = i;
        sign[i] = 1;
        r[i] = 0.0;
    }
    for (int c = 0; c < n; ++c) {
        x[c] = 0.0;
        for (int j = 0; j < n; ++j)
            T[static_cast<std::size_t>(c) * n + j] = (c == j) ? 1.0 : 0.0;
    }

    // Choice of the first basic rows: Gauss-Jordan elimination with complete pivoting, done by
    // column operations so that every basic row becomes a unit row of the working columns.
    for (int j = 0; j < k; ++j) {
        double best = 0.0;
        int pBest = j;
        int cBest = j;
        for (int p = j; p < m; ++p) {
            for (int c = j; c < k; ++c) {
                const double v = std::fabs(a(order[p], c));
                if (v > best) {
                    best = v;
                    pBest = p;
                    cBest = c;
                }
            }
        }
        if (!(best > tol2)) {
            k = j;
            *status = kL1NotUnique;
            break;
        }
        if (cBest != j) {
            SwapColumns(A, m, n, cBest, j);
            SwapColumns(T, n, n, cBest, j);
        }
        const int pivotRow = order[pBest];
        const double pivot = a(pivotRow, j);
        for (int i = 0; i < m; ++i)
            a(i, j) /= pivot;
        for (int i = 0; i < n; ++i)
            T[static_cast<std::size_t>(i) * n + j] /= pivot;
        for (int c = 0; c < k; ++c) {
            if (c == j)
                continue;
            const double f = a(pivotRow, c);
            SubtractColumn(A, m, n, c, j, f);
            SubtractColumn(T, n, n, c, j, f);
        }
        ++*iterations;
        std::swap(order[pBest], order[j]);
    }

    // Start of the simplex: the basic rows are fitted exactly.
    for (int p = 0; p < k; ++p) {
        h[p] = b[order[p]];
        r[order[p]] = 0.0;
    }
    for (int p = k; p < m; ++p) {
        const int i = order[p];
        double s = -b[i];
        for (int c = 0; c < k; ++c)
            s += a(i, c) * h[c];
        r[i] = s;
        if (s < 0.0)
            sign[i] = -1;
    }
    for (int c = 0; c < k; ++c) {
        double s = 0.0;
        for (int i = 0; i < m; ++i)
            s += sign[i] * a(i, c);
        g[c] = s;
    }
    const std::size_t packedSize = PackedRowStart(k, k);
    for (std::size_t e = 0; e < packedSize; ++e)
        M[e] = 0.0;
    for (int t = 0; t < k; ++t)
        Packed(M, k, t, t) = 1.0;

    long exchanges = 0;
    for (;;) {
        // Multipliers of the basic rows; at the optimum each lies in [0, 2].
        SolvePackedTriangular(1, k, M, g, y);
        if (k < 1)
            break;

        int leave = -1;
        int direction = 0;
        double best = 1.0;
        for (int p = 0; p < k; ++p) {
            if (y[p] < -tol2 && y[p] < best) {
                leave = p;
                direction = -1;
                best = y[p];
            }
            if (y[p] > 2.0 + tol2 && 2.0 - y[p] < best) {
                leave = p;
                direction = 1;
                best = 2.0 - y[p];
            }
        }
        if (leave < 0)
            break;
        if (exchanges >= ExchangeCap(m)) {
            *status = kL1Premature;
            break;
        }

        int S = order[leave];
        rate[S] = 1.0;
        double W = y[leave];
        double v = y[leave];
        // Direction: moves the leaving row's residual at rate 1, the other basic rows not at all
        // (solved in place; the forward substitution reads each entry before writing it).
        for (int c = 0; c < k; ++c)
            d[c] = (c == leave) ? 1.0 : 0.0;
        SolvePackedTriangular(2, k, M, d, d);

        for (int p = k; p < m; ++p) {
            const int i = order[p];
            ratio[i] = 0.0;
            double s = 0.0;
            for (int c = 0; c < k; ++c)
                s += a(i, c) * d[c];
            rate[i] = s;
            if (std::fabs(s) >= tol2) {
                const double ri = (r[i] == 0.0) ? sign[i] * tol1 * tol1 : r[i];
                ratio[i] = ri / s;
            }
        }

        // Line search over the break points along the direction, nearest first and, at equal
        // distance, in position order. The ratios do not change during the search, so the
        // candidates are ordered once by a heap instead of searched again at every break point
        // (a long line passes thousands of them in one iteration).
        int queued = 0;
        for (int p = k; p < m; ++p)
            if (direction * ratio[order[p]] > 0.0)
                queue[queued++] = p;
        const auto later = [order, ratio, direction](int p1, int p2) {
            const double d1 = direction * ratio[order[p1]];
            const double d2 = direction * ratio[order[p2]];
            return d1 > d2 || (d1 == d2 && p1 > p2);
        };
        std::make_heap(queue, queue + queued, later);

        double prev = 1.0;
        int enterPos = -1;
        double t = 0.0;
        bool stalled = false;
        for (;;) {
            if (callback != nullptr && callback() != 0) {
                *status = kL1Premature;
                *rank = k;
                return;
            }
            if (queued == 0) {
                stalled = true;
                break;
            }
            std::pop_heap(queue, queue + queued, later);
            const int found = queue[--queued];
            const int i = order[found];
            t = ratio[i];
            const double rho = rate[i];
            if (v > 2.0 + tol2) {
                for (int c = 0; c < k; ++c)
                    g[c] -= 2.0 * a(S, c);
                W -= 2.0 * rate[S];
                sign[S] = -1;
                if (rho / prev <= 0.0) {
                    for (int c = 0; c < k; ++c)
                        g[c] += 2.0 * a(i, c);
                    W += 2.0 * rho;
                    sign[i] = 1;
                }
            } else if (rho / prev > 0.0) {
                for (int c = 0; c < k; ++c)
                    g[c] += 2.0 * a(i, c);
                W += 2.0 * rho;
                sign[i] = 1;
            }
            v = W / rho;
            ratio[i] = 0.0;
            S = i;
            prev = rho;
            if (v >= -tol2 && v <= 2.0 + tol2) {
                enterPos = found;
                break;
            }
        }
        if (stalled) {
            *status = kL1Premature;
            break;
        }

        // Exchange of the basis: the entering row takes the last basic position, the factor becomes
        // Hessenberg from the leaving position on and is brought back to triangular form by
        // transforming the working variables.
        const int enter = order[enterPos];
        r[enter] = 0.0;
        ++*iterations;
        ++exchanges;
        for (int q = leave; q < k - 1; ++q) {
            std::swap(order[q], order[q + 1]);
            for (int row = 0; row <= q; ++row)
                Packed(M, k, row, q) = Packed(M, k, row, q + 1);
            Packed(M, k, q, k) = Packed(M, k, q + 1, q + 1);
        }
        std::swap(order[k - 1], order[enterPos]);
        for (int row = 0; row < k; ++row)
            Packed(M, k, row, k - 1) = a(enter, row);
        for (int q = leave; q < k - 1; ++q) {
            if (std::fabs(Packed(M, k, q, k)) > std::fabs(Packed(M, k, q, q))) {
                std::swap(Packed(M, k, q, q), Packed(M, k, q, k));
                for (int c = q + 1; c < k; ++c)
                    std::swap(Packed(M, k, q, c), Packed(M, k, q + 1, c));
                SwapColumns(A, m, n, q, q + 1);
                SwapColumns(T, n, n, q, q + 1);
                std::swap(g[q], g[q + 1]);
            }
            const double diag = Packed(M, k, q, q);
            if (diag == 0.0)
                continue;
            const double lambda = Packed(M, k, q, k) / diag;
            if (std::fabs(lambda) >= tol1) {
                for (int c = q + 1; c < k; ++c)
                    Packed(M, k, q + 1, c) -= lambda * Packed(M, k, q, c);
                SubtractColumn(A, m, n, q + 1, q, lambda);
                SubtractColumn(T, n, n, q + 1, q, lambda);
                g[q + 1] -= lambda * g[q];
            }
            Packed(M, k, q, k) = 0.0;
        }
        for (int c = 0; c < k; ++c)
            h[c] = b[order[c]];
        if (std::fabs(t) > 1.0) {
            SolvePackedTriangular(2, k, M, h, d);
            for (int p = k; p < m; ++p) {
                const int i = order[p];
                double s = -b[i];
                for (int c = 0; c < k; ++c)
                    s += a(i, c) * d[c];
                r[i] = s;
            }
        } else {
            for (int p = k; p < m; ++p) {
                const int i = order[p];
                r[i] -= t * rate[i];
            }
        }
        for (int p = k; p < m; ++p) {
            const int i = order[p];
            if (sign[i] * r[i] < 0.0)
                r[i] = 0.0;
        }
    }

    // The basic solution: z from the basic rows, x = T z.
    for (int c = 0; c < k; ++c)
        h[c] = b[order[c]];
    SolvePackedTriangular(2, k, M, h, d);
    for (int c = k; c < n; ++c)
        d[c] = 0.0;
    for (int row = 0; row < n; ++row) {
        double s = 0.0;
        for (int c = 0; c < n; ++c)
            s += T[static_cast<std::size_t>(row) * n + c] * d[c];
        x[row] = s;
    }
    double total = 0.0;
    for (int i = 0; i < m; ++i)
        total += std::fabs(r[i]);
    *sum = total;
    *rank = k;
    if (*status == kL1Unique) {
        for (int p = 0; p < k; ++p) {
            if (y[p] < tol2 || y[p] > 2.0 - tol2) {
                *status = kL1NotUnique;
                break;
            }
        }
    }
}

int RunL1Simplex(int m, int n, double* A, const double* b, double tol1, double tol2, int (*callback)(),
                 double* x, double* r, int* rank, int* iterations, int* status, double* sum)
{
    if (m < 0 || n < 0)
        return 0;
    const std::size_t mm = static_cast<std::size_t>(m);
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<int> ints;
    std::vector<double> doubles;
    try {
        ints.resize(3 * mm);
        doubles.resize(3 * nn + 2 * mm + nn * (nn + 3) / 2 + nn * nn + nn);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    L1Work work;
    work.order = ints.data();
    work.sign = ints.data() + mm;
    work.queue = ints.data() + 2 * mm;
    double* next = doubles.data();
    auto take = [&next](std::size_t count) {
        double* p = next;
        next += count;
        return p;
    };
    work.grad = take(nn);
    work.rhs = take(nn);
    work.mult = take(nn);
    work.rate = take(mm);
    work.ratio = take(mm);
    work.basis = take(nn * (nn + 3) / 2);
    work.trans = take(nn * nn);
    work.unit = take(nn);
    L1Simplex(m, n, A, b, tol1, tol2, callback, x, r, rank, iterations, status, sum, work);
    return 1;
}

int SolveL1(int m, int n, const double* A, const double* b, double* x, CL1Settings* settings,
            double* fitted, double* rms, double* maxres, double* errors, char* text)
{
    if (m < 0 || n < 0)
        return 0;
    double tol1 = 1e-16;
    double tol2 = 1e-11;
    int (*callback)() = nullptr;
    if (settings != nullptr) {
        tol1 = settings->tol1;
        tol2 = settings->tol2;
        callback = settings->callback;
    }
    const std::size_t mm = static_cast<std::size_t>(m);
    std::vector<double> r;
    std::vector<double> working;
    try {
        r.resize(mm);
        working.assign(A, A + mm * static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The solver works on its own copy, so the caller's matrix never changes.
    std::vector<double> xs(static_cast<std::size_t>(n));
    int rank = 0;
    int iterations = 0;
    int status = 0;
    double sum = 0.0;
    if (!RunL1Simplex(m, n, working.data(), b, tol1, tol2, callback, xs.data(), r.data(), &rank,
                      &iterations, &status, &sum))
        return 0;
    for (int c = 0; c < n; ++c)
        x[c] = xs[static_cast<std::size_t>(c)];

    if (text != nullptr) {
        std::string message;
        if (status == kL1Unique)
            message = FormatText(kUniqueText, rank, iterations);
        else if (status == kL1NotUnique)
            message = FormatText(kNotUniqueText, rank, iterations);
        else
            message = kPrematureText;
        const std::size_t length = std::min(message.size(), static_cast<std::size_t>(kL1TextSize - 1));
        std::memcpy(text, message.data(), length);
        text[length] = '\0';
    }
    if (settings != nullptr) {
        settings->rank = rank;
        settings->iterations = iterations;
        settings->status = status;
        settings->sum = sum;
    }
    if (fitted != nullptr) {
        double squares = 0.0;
        double largest = 0.0;
        for (std::size_t i = 0; i < mm; ++i) {
            fitted[i] = b[i] + r[i];
            squares += r[i] * r[i];
            largest = std::max(largest, std::fabs(r[i]));
        }
        // No rows: define the RMS as 0 rather than 0/0.
        *rms = (m > 0) ? std::sqrt(squares / m) : 0.0;
        *maxres = largest;
        if (errors != nullptr)
            for (int c = 0; c < n; ++c)
                errors[c] = 0.0;
    }
    return 1;
}
