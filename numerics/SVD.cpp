#include "SVD.h"

#include <cmath>
#include <cstddef>

namespace
{

// Column-major access with an explicit leading dimension.
inline std::size_t At(int row, int col, int ld)
{
    return static_cast<std::size_t>(row) + static_cast<std::size_t>(col) * static_cast<std::size_t>(ld);
}

// |a| with the sign of b (b = 0 counts as positive).
inline double WithSignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// The sums of squares under a root are formed directly, as the decomposition has always done.
inline double RootOfSquares(double f, double g)
{
    return std::sqrt(f * f + g * g);
}

// Plane rotation of two columns of a column-major matrix: p' = c p + s q, q' = c q - s p.
void RotateColumns(double* X, int rows, int ld, int p, int q, double c, double s)
{
    double* cp = X + At(0, p, ld);
    double* cq = X + At(0, q, ld);
    for (int j = 0; j < rows; ++j) {
        const double a = cp[j];
        const double b = cq[j];
        cp[j] = a * c + b * s;
        cq[j] = b * c - a * s;
    }
}

}  // namespace

int SVD(const int* NM, const int* M, const int* N, const double* A, double* W, const int* MATU,
        double* U, const int* MATV, double* V, int* IERR, double* RV1)
{
    const int ld = *NM;
    const int m = *M;
    const int n = *N;
    const bool wantU = *MATU != 0;
    const bool wantV = *MATV != 0;
    double* e = RV1;  // super-diagonal: e[i] couples W[i-1] and W[i]; e[0] is always 0
    *IERR = 0;

    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            U[At(i, j, ld)] = A[At(i, j, ld)];

    // Householder reduction to upper bidiagonal form. Each reflector is I + v v^T / h with
    // h = alpha * v0 (< 0), so that it maps its vector x onto alpha e1 with alpha = -sign(x0) |x|.
    // The vectors stay in U (column i below the diagonal for the left ones, row i right of the
    // super-diagonal for the right ones) for the accumulation. Every vector is scaled by the sum of
    // the moduli of its entries first, which keeps the squares from under- or overflowing.
    double splitScale = 0.0;  // largest |W_i| + |e_i|: the scale of the negligibility tests
    double superDiag = 0.0;
    for (int i = 0; i < n; ++i) {
        e[i] = superDiag;
        superDiag = 0.0;
        double alpha = 0.0;
        double scale = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k)
                scale += std::fabs(U[At(k, i, ld)]);
            if (scale != 0.0) {
                double norm2 = 0.0;
                for (int k = i; k < m; ++k) {
                    U[At(k, i, ld)] /= scale;
                    norm2 += U[At(k, i, ld)] * U[At(k, i, ld)];
                }
                const double x0 = U[At(i, i, ld)];
                alpha = -WithSignOf(std::sqrt(norm2), x0);
                const double h = x0 * alpha - norm2;
                U[At(i, i, ld)] = x0 - alpha;
                for (int j = i + 1; j < n; ++j) {
                    double s = 0.0;
                    for (int k = i; k < m; ++k)
                        s += U[At(k, i, ld)] * U[At(k, j, ld)];
                    const double f = s / h;
                    for (int k = i; k < m; ++k)
                        U[At(k, j, ld)] += f * U[At(k, i, ld)];
                }
                for (int k = i; k < m; ++k)
                    U[At(k, i, ld)] *= scale;
            }
        }
        W[i] = scale * alpha;

        double beta = 0.0;
        scale = 0.0;
        if (i < m && i != n - 1) {
            for (int k = i + 1; k < n; ++k)
                scale += std::fabs(U[At(i, k, ld)]);
            if (scale != 0.0) {
                double norm2 = 0.0;
                for (int k = i + 1; k < n; ++k) {
                    U[At(i, k, ld)] /= scale;
                    norm2 += U[At(i, k, ld)] * U[At(i, k, ld)];
                }
                const double x0 = U[At(i, i + 1, ld)];
                beta = -WithSignOf(std::sqrt(norm2), x0);
                const double h = x0 * beta - norm2;
                U[At(i, i + 1, ld)] = x0 - beta;
                for (int j = i + 1; j < m; ++j) {
                    double s = 0.0;
                    for (int k = i + 1; k < n; ++k)
                        s += U[At(j, k, ld)] * U[At(i, k, ld)];
                    const double f = s / h;
                    for (int k = i + 1; k < n; ++k)
                        U[At(j, k, ld)] += f * U[At(i, k, ld)];
                }
                for (int k = i + 1; k < n; ++k)
                    U[At(i, k, ld)] *= scale;
            }
        }
        superDiag = scale * beta;
        const double size = std::fabs(W[i]) + std::fabs(e[i]);
        if (size > splitScale)
            splitScale = size;
    }

    // Right-hand transformations, applied backwards to the identity. The reflector of row i has
    // h = e[i+1] * v0 with v0 = U(i, i+1); dividing by the two factors one after the other avoids
    // underflow of their product.
    if (wantV) {
        for (int i = n - 1; i >= 0; --i) {
            if (i < n - 1) {
                const double beta = e[i + 1];
                if (beta != 0.0) {
                    const double v0 = U[At(i, i + 1, ld)];
                    for (int j = i + 1; j < n; ++j)
                        V[At(j, i, n)] = (U[At(i, j, ld)] / v0) / beta;
                    for (int j = i + 1; j < n; ++j) {
                        double s = 0.0;
                        for (int k = i + 1; k < n; ++k)
                            s += U[At(i, k, ld)] * V[At(k, j, n)];
                        for (int k = i + 1; k < n; ++k)
                            V[At(k, j, n)] += s * V[At(k, i, n)];
                    }
                }
                for (int j = i + 1; j < n; ++j) {
                    V[At(i, j, n)] = 0.0;
                    V[At(j, i, n)] = 0.0;
                }
            }
            V[At(i, i, n)] = 1.0;
        }
    }

    // Left-hand transformations, applied backwards over min(M, N) columns. Row i right of the
    // diagonal is cleared first (it held a right reflector), so columns of U beyond M end as zero.
    if (wantU) {
        const int steps = m < n ? m : n;
        for (int i = steps - 1; i >= 0; --i) {
            for (int j = i + 1; j < n; ++j)
                U[At(i, j, ld)] = 0.0;
            const double alpha = W[i];
            if (alpha != 0.0) {
                const double inv = 1.0 / alpha;
                const double v0 = U[At(i, i, ld)];
                for (int j = i + 1; j < n; ++j) {
                    double s = 0.0;
                    for (int k = i + 1; k < m; ++k)
                        s += U[At(k, i, ld)] * U[At(k, j, ld)];
                    const double f = (s / v0) * inv;
                    for (int k = i; k < m; ++k)
                        U[At(k, j, ld)] += f * U[At(k, i, ld)];
                }
                for (int k = i; k < m; ++k)
                    U[At(k, i, ld)] *= inv;
            } else {
                for (int k = i; k < m; ++k)
                    U[At(k, i, ld)] = 0.0;
            }
            U[At(i, i, ld)] += 1.0;
        }
    }

    // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps, from the bottom up.
    // An entry is negligible when adding it to splitScale changes nothing (strict IEEE arithmetic).
    for (int k = n - 1; k >= 0; --k) {
        for (int sweeps = 0;; ++sweeps) {
            // Split: find the top l of the unreduced block that ends at k.
            int l = k;
            bool cancel = false;
            for (; l > 0; --l) {
                if (splitScale + std::fabs(e[l]) == splitScale)
                    break;
                if (splitScale + std::fabs(W[l - 1]) == splitScale) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // W[l-1] is negligible: chase e[l] out of row l-1 by rotations of rows (l-1, i).
                double c = 0.0;
                double s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = c * e[i];
                    if (splitScale + std::fabs(f) == splitScale)
                        break;
                    const double g = W[i];
                    const double h = RootOfSquares(f, g);
                    W[i] = h;
                    c = g / h;
                    s = -f / h;
                    if (wantU)
                        RotateColumns(U, m, ld, l - 1, i, c, s);
                }
            }

            const double z = W[k];
            if (l == k || sweeps >= kSvdMaxSweeps) {
                // Converged (or accepted as it stands at the sweep limit): make it non-negative.
                if (z < 0.0) {
                    W[k] = -z;
                    if (wantV)
                        for (int j = 0; j < n; ++j)
                            V[At(j, k, n)] = -V[At(j, k, n)];
                }
                break;
            }

            // Shift: the eigenvalue of the trailing 2 x 2 block of B^T B nearest its last diagonal
            // entry, mu = z^2 + h^2 - h y / (w + sign(w) sqrt(w^2 + 1)) with
            // w = (y^2 + g^2 - z^2 - h^2) / (2 h y). The sweep starts from the first column of
            // B^T B - mu I, scaled by 1 / W[l]: (f, e[l+1]) with f = (W[l]^2 - mu) / W[l].
            double x = W[l];
            const double y = W[k - 1];
            double g = e[k - 1];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = RootOfSquares(f, 1.0);
            f = ((x - z) * (x + z) + h * (y / (f + WithSignOf(g, f)) - h)) / x;

            // One sweep: a right rotation of columns (i-1, i) makes the bulge, a left rotation of
            // rows (i-1, i) removes the one it leaves below the diagonal, down to the bottom.
            double c = 1.0;
            double s = 1.0;
            for (int i = l + 1; i <= k; ++i) {
                g = e[i];
                double yy = W[i];
                h = s * g;
                g = c * g;
                double r = RootOfSquares(f, h);
                e[i - 1] = r;
                if (r != 0.0) {
                    c = f / r;
                    s = h / r;
                } else {
                    c = 1.0;
                    s = 0.0;
                }
                f = x * c + g * s;
                g = g * c - x * s;
                h = yy * s;
                yy = yy * c;
                if (wantV)
                    RotateColumns(V, n, n, i - 1, i, c, s);
                r = RootOfSquares(f, h);
                W[i - 1] = r;
                if (r != 0.0) {
                    // With r = 0 any rotation will do; keep the last one.
                    c = f / r;
                    s = h / r;
                }
                f = c * g + s * yy;
                x = c * yy - s * g;
                if (wantU)
                    RotateColumns(U, m, ld, i - 1, i, c, s);
            }
            e[l] = 0.0;
            e[k] = f;
            W[k] = x;
        }
    }
    return 0;
}
