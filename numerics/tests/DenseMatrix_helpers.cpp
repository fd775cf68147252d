#include "DenseMatrix_helpers.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace densetest
{

Matrix Zeros(int rows, int cols)
{
    Matrix a;
    a.rows = rows;
    a.cols = cols;
    a.data.assign(static_cast<std::size_t>(rows) * cols, 0.0);
    return a;
}

Matrix Random(int rows, int cols, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    Matrix a = Zeros(rows, cols);
    for (double& v : a.data)
        v = uni(rng);
    return a;
}

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix c = Zeros(a.rows, b.cols);
    for (int j = 0; j < b.cols; ++j)
        for (int k = 0; k < a.cols; ++k)
            for (int i = 0; i < a.rows; ++i)
                c(i, j) += a(i, k) * b(k, j);
    return c;
}

Matrix Transpose(const Matrix& a)
{
    Matrix t = Zeros(a.cols, a.rows);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j)
            t(j, i) = a(i, j);
    return t;
}

Matrix RandomOrthogonal(int n, unsigned seed)
{
    // Gram-Schmidt, each column twice, of a random matrix.
    Matrix q = Random(n, n, seed);
    for (int j = 0; j < n; ++j) {
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < j; ++k) {
                double d = 0.0;
                for (int i = 0; i < n; ++i)
                    d += q(i, k) * q(i, j);
                for (int i = 0; i < n; ++i)
                    q(i, j) -= d * q(i, k);
            }
        double norm = 0.0;
        for (int i = 0; i < n; ++i)
            norm += q(i, j) * q(i, j);
        norm = std::sqrt(norm);
        for (int i = 0; i < n; ++i)
            q(i, j) /= norm;
    }
    return q;
}

Matrix WithSingularValues(int rows, int cols, const std::vector<double>& values, unsigned seed)
{
    Matrix d = Zeros(rows, cols);
    for (std::size_t k = 0; k < values.size(); ++k)
        d(static_cast<int>(k), static_cast<int>(k)) = values[k];
    return Multiply(Multiply(RandomOrthogonal(rows, seed), d), Transpose(RandomOrthogonal(cols, seed + 1)));
}

double FrobeniusNorm(const Matrix& a)
{
    double s = 0.0;
    for (double v : a.data)
        s += v * v;
    return std::sqrt(s);
}

LapackSvd LapackDecompose(const Matrix& a)
{
    Matrix copy = a;
    const int m = a.rows;
    const int n = a.cols;
    const int p = std::min(m, n);
    const int lda = std::max(1, m);
    const int ldvt = std::max(1, p);
    LapackSvd out;
    out.s.assign(static_cast<std::size_t>(p), 0.0);
    out.U = Zeros(m, p);
    Matrix vt = Zeros(p, n);
    int lwork = -1;
    int info = 0;
    double query = 0.0;
    dgesvd_("S", "S", &m, &n, copy.data.data(), &lda, out.s.data(), out.U.data.data(), &lda, vt.data.data(), &ldvt,
            &query, &lwork, &info, 1, 1);
    lwork = std::max(1, static_cast<int>(query));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgesvd_("S", "S", &m, &n, copy.data.data(), &lda, out.s.data(), out.U.data.data(), &lda, vt.data.data(), &ldvt,
            work.data(), &lwork, &info, 1, 1);
    out.V = Transpose(vt);
    if (info != 0)
        out.s.clear();
    return out;
}

std::vector<double> LapackLeastSquares(const Matrix& a, const std::vector<double>& b, double rcond, int* rank)
{
    Matrix copy = a;
    const int m = a.rows;
    const int n = a.cols;
    const int nrhs = 1;
    const int lda = std::max(1, m);
    const int ldb = std::max(1, std::max(m, n));
    std::vector<double> rhs(static_cast<std::size_t>(ldb), 0.0);
    std::copy(b.begin(), b.end(), rhs.begin());
    std::vector<double> s(static_cast<std::size_t>(std::min(m, n)));
    int lwork = -1;
    int info = 0;
    double query = 0.0;
    int iquery = 0;
    dgelsd_(&m, &n, &nrhs, copy.data.data(), &lda, rhs.data(), &ldb, s.data(), &rcond, rank, &query, &lwork, &iquery,
            &info);
    lwork = std::max(1, static_cast<int>(query));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    std::vector<int> iwork(static_cast<std::size_t>(std::max(1, iquery)));
    dgelsd_(&m, &n, &nrhs, copy.data.data(), &lda, rhs.data(), &ldb, s.data(), &rcond, rank, work.data(), &lwork,
            iwork.data(), &info);
    rhs.resize(static_cast<std::size_t>(n));
    if (info != 0)
        rhs.clear();
    return rhs;
}

Matrix NormalInverse(const Matrix& a)
{
    const int n = a.cols;
    std::vector<long double> g(static_cast<std::size_t>(n) * 2 * n, 0.0L);
    auto at = [&g, n](int i, int j) -> long double& { return g[static_cast<std::size_t>(i) * 2 * n + j]; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            long double s = 0.0L;
            for (int k = 0; k < a.rows; ++k)
                s += static_cast<long double>(a(k, i)) * a(k, j);
            at(i, j) = s;
        }
        at(i, n + i) = 1.0L;
    }
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(at(r, c)) > std::fabs(at(piv, c)))
                piv = r;
        for (int j = 0; j < 2 * n; ++j)
            std::swap(at(c, j), at(piv, j));
        const long double d = at(c, c);
        for (int j = 0; j < 2 * n; ++j)
            at(c, j) /= d;
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const long double f = at(r, c);
            for (int j = 0; j < 2 * n; ++j)
                at(r, j) -= f * at(c, j);
        }
    }
    Matrix inv = Zeros(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            inv(i, j) = static_cast<double>(at(i, n + j));
    return inv;
}

}  // namespace densetest
