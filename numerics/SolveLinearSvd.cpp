#include "SolveLinearSvd.h"

#include "CLinearFitSettings.h"
#include "SvdLeastSquares.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

void MultiplyMatrixVector(const double* A, const double* x, int m, int n, double* out)
{
    for (int i = 0; i < m; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += A[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(m)] * x[j];
        out[i] = s;
    }
}

void MeasureFit(int m, const double* observed, const double* fitted, double* rms, double* maxAbs)
{
    double squares = 0.0;
    double largest = 0.0;
    for (int i = 0; i < m; ++i) {
        const double r = observed[i] - fitted[i];
        squares += r * r;
        largest = std::max(largest, std::fabs(r));
    }
    // No points: the RMS is defined as 0 instead of 0/0.
    *rms = m > 0 ? std::sqrt(squares / m) : 0.0;
    *maxAbs = largest;
}

int SolveLinearSvd(int m, int n, const double* A, const double* observed, double* x,
                   const CLinearFitSettings* settings, double* fitted, double* rms, double* maxAbs,
                   double* errors, int /*pass*/)
{
    if (m < 0 || n < 0)
        return 0;
    const CLinearFitSettings defaults;
    const CLinearFitSettings& use = settings != nullptr ? *settings : defaults;
    // Copies: the damping is doubled in place, and the caller's record must never change.
    const double cut = use.cutOff;
    const double vthr = use.vThreshold;
    const double limit = use.varianceLimit;
    double damping = use.damping;

    const std::size_t mm = static_cast<std::size_t>(m);
    const std::size_t nn = static_cast<std::size_t>(n);
    // U is not cleared: the SVD copies A into all of it first.
    std::unique_ptr<double[]> U(new (std::nothrow) double[mm * nn]);
    if (!U)
        return 0;
    std::vector<double> V;
    std::vector<double> W;
    std::vector<double> Wout;
    std::vector<double> work;
    try {
        V.resize(nn * nn);
        W.resize(nn);
        Wout.resize(nn);
        work.resize(std::max(mm, nn));
    } catch (const std::bad_alloc&) {
        return 0;
    }

    int rank = 0;
    // The result is not needed: a zero design leaves x as it came and gives rank 0.
    SvdLeastSquares(A, observed, x, U.get(), V.data(), W.data(), Wout.data(), work.data(), &m, &m, &n,
                    &cut, &vthr, &limit, &damping, &rank);

    if (fitted == nullptr)
        return 1;
    MultiplyMatrixVector(A, x, m, n, fitted);
    if (rms == nullptr || maxAbs == nullptr)
        return 1;
    MeasureFit(m, observed, fitted, rms, maxAbs);
    if (errors == nullptr || n <= 0)
        return 1;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < rank; ++k) {
            const double q = V[static_cast<std::size_t>(i) + static_cast<std::size_t>(k) * nn] / W[k];
            s += q * q;
        }
        errors[i] = std::sqrt(s) * *rms;
    }
    return 1;
}
