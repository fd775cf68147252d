// Adds rows to an upper triangle R and its right-hand side b a block at a time: the rows of a
// block (up to kRows of them) and R are stacked and the stack is brought back to triangular
// form by one Householder reflection per column (Golub and Van Loan, "Matrix Computations",
// QR updating by a block of rows). The result is the triangle of the QR factorisation of all
// rows added so far, as one DWUPDT call per row gives it, but with the reflections' rounding
// instead of the plane rotations': the two agree to rounding, not to the bit, and the signs of
// the rows of R (with the matching entries of b) may differ. Each block costs one square root
// per column instead of one per row and column, and its inner loops run over the block's rows.
#ifndef NUMERICS_TRIANGLEBLOCKQR_H
#define NUMERICS_TRIANGLEBLOCKQR_H

#include <cstddef>
#include <vector>

class TriangleBlockQR {
public:
    // R is LDR x N (upper triangle used), B its N right-hand sides; both are the caller's.
    TriangleBlockQR(int n, double* R, int ldr, double* B);

    // Where the next row's N entries go; Add then takes them with the row's right-hand side.
    double* NextRow() { return row_.data(); }
    void Add(double alpha);

    // Merges the rows added so far; R and B are up to date afterwards.
    void Flush();

private:
    static constexpr int kRows = 128;
    int n_;
    double* r_;
    long ldr_;
    double* b_;
    int count_ = 0;
    std::vector<double> row_;
    // The block, column after column (kRows entries each), the right-hand sides as column n;
    // kept here so that no block allocates.
    std::vector<double> block_;
};

#endif
