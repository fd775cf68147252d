// Adds rows to an upper triangle R and its right-hand side b by plane rotations, as DWUPDT does,
// but a few rows at a time. Row r+1 takes rotation i-1 while row r takes rotation i, so the
// dependent chain of divisions and square roots of one row overlaps with those of its
// neighbours; each entry of R, b and every row still meets the same rotations, formed and applied
// by the same arithmetic in the same order, as under one DWUPDT call per row: the result is the
// same to the last bit.
#ifndef NUMERICS_TRIANGLEROWBLOCK_H
#define NUMERICS_TRIANGLEROWBLOCK_H

#include <cstddef>
#include <vector>

class TriangleRowBlock {
public:
    // R is LDR x N (upper triangle used), B its N right-hand sides; both are the caller's.
    TriangleRowBlock(int n, double* R, int ldr, double* B);

    // Where the next row's N entries go; Add then takes them with the row's right-hand side.
    double* NextRow() { return &rows_[static_cast<std::size_t>(count_) * stride_]; }
    void Add(double alpha)
    {
        rows_[static_cast<std::size_t>(count_) * stride_ + n_] = alpha;
        if (++count_ == kRows)
            Flush();
    }

    // Applies the rows added so far; R and B are up to date afterwards.
    void Flush();

private:
    static const int kRows = 16;
    int n_;
    std::size_t stride_;
    double* r_;
    long ldr_;
    double* b_;
    int count_ = 0;
    std::vector<double> rows_, tri_;
};

#endif
