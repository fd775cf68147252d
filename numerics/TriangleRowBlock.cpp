#include "TriangleRowBlock.h"

#include <algorithm>

#include "PlaneRotation.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// PlaneRotation for two rows at once, its branches turned into selects: which entry is the
// larger follows the data, so the branch was mispredicted about every other rotation. Each lane
// runs PlaneRotation's operations in its order (IEEE division and square root are exact to the
// half unit in both forms), so c and s are the same to the bit; a lane whose other entry is zero
// takes (1, 0) whatever its throw-away quotient was.
inline void RotationPair(double diag0, double other0, double diag1, double other1, double* c0,
                         double* s0, double* c1, double* s1)
{
    const __m128d diag = _mm_set_pd(diag1, diag0), other = _mm_set_pd(other1, other0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d swap =
        _mm_cmplt_pd(_mm_and_pd(diag, magnitude), _mm_and_pd(other, magnitude));
    const __m128d num = _mm_or_pd(_mm_and_pd(swap, diag), _mm_andnot_pd(swap, other));
    const __m128d den = _mm_or_pd(_mm_and_pd(swap, other), _mm_andnot_pd(swap, diag));
    const __m128d t = _mm_div_pd(num, den);
    const __m128d quarter = _mm_set1_pd(0.25);
    const __m128d q = _mm_div_pd(
        _mm_set1_pd(0.5),
        _mm_sqrt_pd(_mm_add_pd(quarter, _mm_mul_pd(_mm_mul_pd(quarter, t), t))));
    const __m128d u = _mm_mul_pd(q, t);
    const __m128d zero = _mm_cmpeq_pd(other, _mm_setzero_pd());
    const __m128d one = _mm_set1_pd(1.0);
    __m128d c = _mm_or_pd(_mm_and_pd(swap, u), _mm_andnot_pd(swap, q));
    __m128d s = _mm_or_pd(_mm_and_pd(swap, q), _mm_andnot_pd(swap, u));
    c = _mm_or_pd(_mm_and_pd(zero, one), _mm_andnot_pd(zero, c));
    s = _mm_andnot_pd(zero, s);
    _mm_storel_pd(c0, c);
    _mm_storeh_pd(c1, c);
    _mm_storel_pd(s0, s);
    _mm_storeh_pd(s1, s);
}
#endif

}  // namespace

TriangleRowBlock::TriangleRowBlock(int n, double* R, int ldr, double* B)
    : n_(n), stride_(static_cast<std::size_t>(n + 2) & ~static_cast<std::size_t>(1)), r_(R),
      ldr_(ldr), b_(B), rows_(kRows * stride_, 0.0),
      tri_(static_cast<std::size_t>(n) * stride_, 0.0)
{
}

void TriangleRowBlock::Flush()
{
    const int n = n_, count = count_;
    count_ = 0;
    if (count == 0)
        return;
    // The block works on its own row-major copy of the triangle with b as column n, and each
    // row holds its alpha as entry n: the rest of a row of R, its b and the rest of a data row
    // with its alpha then lie side by side, meet the same rotation by the same arithmetic, and
    // two entries go through one instruction. The pairs always start at even columns: a load
    // then reads what one earlier store wrote (a load across two stores waits for both to reach
    // the cache). So a pair that starts left of the diagonal also rotates an entry below it in
    // R and one the row has used up; neither is read again, and the entries below are cleared
    // here to keep them small. Past column n the rows are padded with zeros, which stay zeros.
    const std::size_t stride = stride_;
    double* tri = tri_.data();
    for (int i = 0; i < n; ++i) {
        double* rowOfR = tri + i * stride;
        if (i > 0)
            rowOfR[i - 1] = 0.0;
        for (int j = i; j < n; ++j)
            rowOfR[j] = r_[i + j * ldr_];
        rowOfR[n] = b_[i];
    }
    // Stage i of row k: rotation i from R(i,i) and the row's entry i (already rotated by
    // rotations 0..i-1 of this row), then applied to row i of R from its diagonal on with b(i),
    // and to the rest of the row with its alpha. At one step the rows work on different rows
    // of R, so all the step's rotations are formed first: their divisions and square roots then
    // run side by side.
    double c[kRows], s[kRows];
    for (int step = 0; step < n + count - 1; ++step) {
        const int first = std::max(0, step - n + 1), last = std::min(count - 1, step);
        int k = first;
#if defined(__SSE2__)
        for (; k < last; k += 2) {
            const int i = step - k;
            RotationPair(tri[i * stride + i], rows_[k * stride + i],
                         tri[(i - 1) * stride + (i - 1)], rows_[(k + 1) * stride + (i - 1)],
                         &c[k], &s[k], &c[k + 1], &s[k + 1]);
        }
#endif
        for (; k <= last; ++k) {
            const int i = step - k;
            PlaneRotation(tri[i * stride + i], rows_[k * stride + i], &c[k], &s[k]);
        }
        for (int k = first; k <= last; ++k) {
            const int i = step - k;
            double* w = &rows_[k * stride];
            double* rowOfR = tri + i * stride;
#if defined(__SSE2__)
            const __m128d cv = _mm_set1_pd(c[k]), sv = _mm_set1_pd(s[k]),
                          nsv = _mm_set1_pd(-s[k]);
            for (int j = i & ~1; j <= n; j += 2) {
                const __m128d rij = _mm_loadu_pd(rowOfR + j), wj = _mm_loadu_pd(w + j);
                _mm_storeu_pd(rowOfR + j,
                              _mm_add_pd(_mm_mul_pd(cv, rij), _mm_mul_pd(sv, wj)));
                _mm_storeu_pd(w + j, _mm_add_pd(_mm_mul_pd(nsv, rij), _mm_mul_pd(cv, wj)));
            }
#else
            const double ck = c[k], sk = s[k];
            for (int j = i; j <= n; ++j) {
                const double rij = rowOfR[j];
                rowOfR[j] = ck * rij + sk * w[j];
                w[j] = -sk * rij + ck * w[j];
            }
#endif
        }
    }
    for (int i = 0; i < n; ++i) {
        const double* rowOfR = tri + i * stride;
        for (int j = i; j < n; ++j)
            r_[i + j * ldr_] = rowOfR[j];
        b_[i] = rowOfR[n];
    }
}
