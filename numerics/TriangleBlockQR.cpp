#include "TriangleBlockQR.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// sum of a[k] * b[k] over k < count (count even): the even k summed in one partial sum, the odd
// k in another, then the two added; the same with and without the vector unit.
inline double PairedDot(const double* a, const double* b, int count)
{
#if defined(__SSE2__)
    __m128d sum = _mm_setzero_pd();
    for (int k = 0; k < count; k += 2)
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(a + k), _mm_loadu_pd(b + k)));
    double lanes[2];
    _mm_storeu_pd(lanes, sum);
    return lanes[0] + lanes[1];
#else
    double s0 = 0.0, s1 = 0.0;
    for (int k = 0; k < count; k += 2) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
    }
    return s0 + s1;
#endif
}

// c[k] -= s * v[k] for k < count (count even).
inline void SubtractMultiple(double* c, double s, const double* v, int count)
{
#if defined(__SSE2__)
    const __m128d sv = _mm_set1_pd(s);
    for (int k = 0; k < count; k += 2)
        _mm_storeu_pd(c + k,
                      _mm_sub_pd(_mm_loadu_pd(c + k), _mm_mul_pd(sv, _mm_loadu_pd(v + k))));
#else
    for (int k = 0; k < count; ++k)
        c[k] -= s * v[k];
#endif
}

// Sum of squares of v[0..count), scaled by the largest magnitude when the plain sum could lose
// range (very large or very small entries); *scale gets the factor the sum is relative to.
// (count even.)
double SumOfSquares(const double* v, int count, double* scale)
{
    double largest = 0.0;
    for (int k = 0; k < count; ++k) {
        const double a = std::fabs(v[k]);
        if (a > largest) largest = a;
    }
    *scale = 1.0;
    if (largest == 0.0 || (largest < 1e140 && largest > 1e-140)) return PairedDot(v, v, count);
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const double t = v[k] / largest;
        sum += t * t;
    }
    *scale = largest;
    return sum;
}

}  // namespace

TriangleBlockQR::TriangleBlockQR(int n, double* R, int ldr, double* B)
    : n_(n), r_(R), ldr_(ldr), b_(B), row_(n > 0 ? n : 1, 0.0),
      block_(static_cast<std::size_t>(kRows) * (n + 1), 0.0)
{
}

void TriangleBlockQR::Add(double alpha)
{
    double* w = block_.data() + count_;
    for (int j = 0; j < n_; ++j)
        w[static_cast<std::size_t>(j) * kRows] = row_[j];
    w[static_cast<std::size_t>(n_) * kRows] = alpha;
    if (++count_ == kRows)
        Flush();
}

void TriangleBlockQR::Flush()
{
    int count = count_;
    const int n = n_;
    count_ = 0;
    if (count == 0)
        return;
    double* W = block_.data();
    auto column = [&](int j) { return W + static_cast<std::size_t>(j) * kRows; };
    // An odd block takes a row of zeros, which no reflection changes: the loops run over pairs.
    if (count % 2 != 0) {
        for (int j = 0; j <= n; ++j)
            column(j)[count] = 0.0;
        ++count;
    }
    // R(j, c) for c = n is b(j).
    auto r = [&](int j, int c) -> double& { return c < n ? r_[j + c * ldr_] : b_[j]; };

    for (int j = 0; j < n; ++j) {
        double* wj = column(j);
        double scale = 1.0;
        const double sigma = SumOfSquares(wj, count, &scale);
        if (sigma == 0.0)
            continue;  // the block has nothing left in this column
        // The reflection maps (R(j,j), W(:,j)) to (beta, 0): beta = -sign(R(j,j)) times the
        // norm, which keeps x0 - beta free of cancellation.
        const double x0 = r(j, j);
        const double x0s = x0 / scale;
        const double norm = scale * std::sqrt(x0s * x0s + sigma);
        const double beta = x0 >= 0.0 ? -norm : norm;
        const double tau = (beta - x0) / beta;
        const double inverse = 1.0 / (x0 - beta);
        for (int k = 0; k < count; ++k)
            wj[k] *= inverse;  // v, its leading 1 implied at R's row j
        r(j, j) = beta;
        for (int c = j + 1; c <= n; ++c) {
            double* wc = column(c);
            double& rjc = r(j, c);
            const double s = tau * (rjc + PairedDot(wj, wc, count));
            rjc -= s;
            SubtractMultiple(wc, s, wj, count);
        }
    }
}
