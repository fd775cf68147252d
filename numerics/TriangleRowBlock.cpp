#include "TriangleRowBlock.h"

#include <algorithm>

#include "PlaneRotation.h"

TriangleRowBlock::TriangleRowBlock(int n, double* R, int ldr, double* B)
    : n_(n), r_(R), ldr_(ldr), b_(B), rows_(static_cast<std::size_t>(kRows) * n), alphas_(kRows)
{
}

void TriangleRowBlock::Flush()
{
    const int n = n_, count = count_;
    count_ = 0;
    if (count == 0)
        return;
    // Stage i of row k: rotation i from R(i,i) and the row's entry i (already rotated by
    // rotations 0..i-1 of this row), then applied to row i of R, the rest of the row, b(i) and
    // the row's alpha. At one step the rows work on different rows of R, so all the step's
    // rotations are formed first: their divisions and square roots then run side by side.
    double c[kRows], s[kRows];
    for (int step = 0; step < n + count - 1; ++step) {
        const int first = std::max(0, step - n + 1), last = std::min(count - 1, step);
        for (int k = first; k <= last; ++k) {
            const int i = step - k;
            PlaneRotation(r_[i + i * ldr_], rows_[static_cast<std::size_t>(k) * n + i], &c[k],
                          &s[k]);
        }
        for (int k = first; k <= last; ++k) {
            const int i = step - k;
            const double ck = c[k], sk = s[k];
            double* w = &rows_[static_cast<std::size_t>(k) * n];
            double* rowOfR = r_ + i;
            double& diag = rowOfR[i * ldr_];
            diag = ck * diag + sk * w[i];
            for (int j = i + 1; j < n; ++j) {
                double& rij = rowOfR[j * ldr_];
                const double t = ck * rij + sk * w[j];
                w[j] = -sk * rij + ck * w[j];
                rij = t;
            }
            double& alpha = alphas_[k];
            const double t = ck * b_[i] + sk * alpha;
            alpha = -sk * b_[i] + ck * alpha;
            b_[i] = t;
        }
    }
}
