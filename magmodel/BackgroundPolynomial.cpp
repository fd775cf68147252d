/*
 * Evaluates the plane and quadratic background polynomials shared by both background objects.
 * BackgroundTerms builds the term vector, and every evaluation reuses it: the value, the
 * derivatives with respect to free coefficients, and the block versions that loop over a point
 * block. Each evaluation that passes the valid and filter checks first writes the negated
 * collection centre into the state's false-origin array, which PrintBackgroundBody later reports.
 * The block functions subtract the block centre from each point before evaluating, so the
 * polynomial is always in centred coordinates.
 */
#include "BackgroundPolynomial.h"

#include <cstddef>

#include "NumberText.h"

namespace {
// Indexed by parameter position, so it must stay in the same order as the terms of
// BackgroundTerms.
const char* const kCoefficientNames[kQuadraticTermCount] = {"A", "B", "C", "D", "A2", "B2", "AB"};
}

void BackgroundTerms(double x, double y, double z, int count, double* terms)
{
    // Only the terms asked for: a plane forms no products. The order is x, y, z, 1, xx, yy, xy.
    switch (count < kQuadraticTermCount ? count : kQuadraticTermCount) {
    case 7: terms[6] = x * y; [[fallthrough]];
    case 6: terms[5] = y * y; [[fallthrough]];
    case 5: terms[4] = x * x; [[fallthrough]];
    case 4: terms[3] = 1.0; [[fallthrough]];
    case 3: terms[2] = z; [[fallthrough]];
    case 2: terms[1] = y; [[fallthrough]];
    case 1: terms[0] = x; [[fallthrough]];
    default: break;
    }
}

double BackgroundValue(const double* coefficients, double x, double y, double z, int count)
{
    double terms[kQuadraticTermCount];
    BackgroundTerms(x, y, z, count, terms);
    double value = 0.0;
    // The loop bound uses the unclamped count as well as the array size, so only the terms that
    // were actually written are summed.
    for (int i = 0; i < count && i < kQuadraticTermCount; ++i) value += coefficients[i] * terms[i];
    return value;
}

namespace {
inline bool FilteredOut(const BackgroundState& state, int mode)
{
    // A filter of 0 passes every mode; a filter of 2 passes only mode 2.
    return state.fieldModeFilter != 0 && state.fieldModeFilter != mode;
}

// The state is const, but falseOrigin is a pointer to non-const data, so the stored values change
// even through a const reference.
inline void StoreFalseOrigin(const BackgroundState& state, double cx, double cy, double cz)
{
    state.falseOrigin[0] = -cx;
    state.falseOrigin[1] = -cy;
    state.falseOrigin[2] = -cz;
}
}  // namespace

double BackgroundField(const BackgroundState& state, int mode, double x, double y, double z,
                       double cx, double cy, double cz)
{
    // The filter is checked only after validity; either check alone yields 0.0 and leaves the
    // false origin untouched.
    if (!state.valid || FilteredOut(state, mode)) return 0.0;
    StoreFalseOrigin(state, cx, cy, cz);
    return BackgroundValue(state.values, x, y, z, state.count);
}

int BackgroundDerivatives(const BackgroundState& state, int mode, double* out, int size,
                          double* grad, double x, double y, double z, double cx, double cy,
                          double cz, int* count, int* offset)
{
    *count = 0;
    // A filtered-out background writes nothing, so that no caller reads an unset count.
    if (FilteredOut(state, mode)) return 0;
    // grad is cleared before the validity check, so an invalid but unfiltered background still
    // zeroes it. The offset is written only for a valid one.
    if (grad) grad[0] = grad[1] = grad[2] = 0.0;
    if (!state.valid) return 0;
    if (offset) *offset = state.linearOffset;
    StoreFalseOrigin(state, cx, cy, cz);

    double terms[kQuadraticTermCount];
    BackgroundTerms(x, y, z, state.count, terms);
    // Fixed coefficients are skipped, so out holds only the free ones, packed. With coefficients A
    // to D and C fixed, out = {x, y, 1} and count is 3.
    for (int i = 0; i < state.count && i < kQuadraticTermCount && *count < size; ++i)
        if (!state.fixed[i]) out[(*count)++] = terms[i];
    return 1;
}

void BackgroundRowDerivatives(const BackgroundState& state, int mode, double x, double y,
                              double z, double cx, double cy, double cz,
                              CMagObject::DerivativeOutput* linear,
                              CMagObject::DerivativeOutput* nonlinear)
{
    // The outputs are reset here because BackgroundDerivatives leaves the offset unwritten on its
    // early returns.
    linear->count = 0;
    linear->offset = 0;
    linear->result = BackgroundDerivatives(state, mode, linear->out, linear->size, linear->grad3,
                                           x, y, z, cx, cy, cz, &linear->count, &linear->offset);
    nonlinear->count = 0;
    nonlinear->offset = 0;
    nonlinear->result = 0;
}

void BackgroundBlockField(const BackgroundState& state, const CMagObject::PointBlock& b,
                          double* values)
{
    for (int k = 0; k < b.count; ++k) {
        const std::size_t i = static_cast<std::size_t>(k) * b.stride;
        // The centre is subtracted here, so BackgroundField receives centred coordinates and the
        // centre separately.
        values[k] += BackgroundField(state, b.mode, b.x[i] - b.cx, b.y[i] - b.cy, b.z[i] - b.cz,
                                     b.cx, b.cy, b.cz);
    }
}

void BackgroundBlockRows(const BackgroundState& state, const CMagObject::PointBlock& b,
                         double* rows, int rowStride)
{
    if (FilteredOut(state, b.mode) || !state.valid) return;
    StoreFalseOrigin(state, b.cx, b.cy, b.cz);
    // BackgroundDerivatives at every point: the free terms in order, as many as the row holds,
    // each at its column.
    int columns[kQuadraticTermCount], terms[kQuadraticTermCount], free = 0;
    // Column maps each free coefficient to linearOffset plus its rank among the free ones. A
    // column outside 0..rowStride-1 is marked -1 and skipped, but it still counts as a rank. For
    // example, offset 5 and rowStride 7 place the first two free terms at columns 5 and 6, and
    // mark the rest -1.
    for (int i = 0; i < state.count && i < kQuadraticTermCount && free < rowStride; ++i) {
        if (state.fixed[i]) continue;
        const int column = state.linearOffset + free;
        if (column >= 0 && column < rowStride) {
            columns[free] = column;
            terms[free] = i;
        } else {
            columns[free] = -1;
        }
        ++free;
    }
    // The column mapping is computed once for the block because it does not depend on the point.
    // Row cells with no free term are left as the caller set them.
    for (int k = 0; k < b.count; ++k) {
        const std::size_t i = static_cast<std::size_t>(k) * b.stride;
        double values[kQuadraticTermCount];
        BackgroundTerms(b.x[i] - b.cx, b.y[i] - b.cy, b.z[i] - b.cz, state.count, values);
        double* row = rows + static_cast<std::size_t>(k) * rowStride;
        for (int f = 0; f < free; ++f)
            if (columns[f] >= 0) row[columns[f]] = values[terms[f]];
    }
}

void PrintBackgroundBody(FILE* f, int fieldModeFilter, const double falseOrigin[3],
                         const double* values, const double* errors, const int* fixed, int count)
{
    PrintText(f, "Type: A*(x+xfalse) + B*(y+yfalse) + C*(z+zfalse) + D\n");
    if (fieldModeFilter == 1)
        PrintText(f, "Compute for total magnetic field only\n");
    else if (fieldModeFilter == 2)
        PrintText(f, "Compute for magnetic field gradient only\n");
    else
        PrintText(f, "Compute for all fields\n");
    PrintText(f, "xfalse = %lg\nyfalse = %lg\nzfalse = %lg\n", falseOrigin[0], falseOrigin[1],
              falseOrigin[2]);
    for (int i = 0; i < count && i < kQuadraticTermCount; ++i) {
        if (fixed[i])
            PrintText(f, " %s=%lg FIXED\n", kCoefficientNames[i], values[i]);
        else
            PrintText(f, " %s=%lg +/- %lg\n", kCoefficientNames[i], values[i], errors[i]);
    }
}
