// Small dense column-major matrices for the linear-algebra tests, and the LAPACK routines that serve
// them as independent oracles.
#ifndef NUMERICS_TESTS_DENSEMATRIX_HELPERS_H
#define NUMERICS_TESTS_DENSEMATRIX_HELPERS_H

#include <cstddef>
#include <vector>

extern "C" {
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
             double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork,
             int* info, std::size_t jobuLen, std::size_t jobvtLen);
void dgelsd_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b, const int* ldb,
             double* s, const double* rcond, int* rank, double* work, const int* lwork, int* iwork, int* info);
}

namespace densetest
{

struct Matrix
{
    int rows = 0;
    int cols = 0;
    std::vector<double> data;  // column-major, leading dimension rows
    double& operator()(int i, int j) { return data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * rows]; }
    double operator()(int i, int j) const
    {
        return data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * rows];
    }
};

Matrix Zeros(int rows, int cols);
Matrix Random(int rows, int cols, unsigned seed);  // entries uniform in [-1, 1]
Matrix Multiply(const Matrix& a, const Matrix& b);
Matrix Transpose(const Matrix& a);
Matrix RandomOrthogonal(int n, unsigned seed);
// P diag(values) Q^T with random orthogonal P (rows x rows) and Q (cols x cols).
Matrix WithSingularValues(int rows, int cols, const std::vector<double>& values, unsigned seed);
double FrobeniusNorm(const Matrix& a);

// LAPACK's full SVD: values descending, U (rows x min), V (cols x min).
struct LapackSvd
{
    std::vector<double> s;
    Matrix U;
    Matrix V;
};
LapackSvd LapackDecompose(const Matrix& a);

// LAPACK's minimum-norm least-squares solution; rank out.
std::vector<double> LapackLeastSquares(const Matrix& a, const std::vector<double>& b, double rcond, int* rank);

// (A^T A)^{-1} by Gauss-Jordan in long double, for the error oracle of full-rank problems.
Matrix NormalInverse(const Matrix& a);

}  // namespace densetest

#endif
