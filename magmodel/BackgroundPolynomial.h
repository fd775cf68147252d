// The pieces the two polynomial backgrounds share: their terms, value, derivative packing and the
// body of their report. A background is a polynomial of the point relative to the collection
// centre, with the coefficients in parameter order A, B, C, D (plane) and A2, B2, AB (quadratic):
// A*x + B*y + C*z + D + A2*x^2 + B2*y^2 + AB*x*y.
#ifndef MAGMODEL_BACKGROUNDPOLYNOMIAL_H
#define MAGMODEL_BACKGROUNDPOLYNOMIAL_H

#include <cstdio>

#include "CMagObject.h"

const int kPlaneTermCount = 4;
const int kQuadraticTermCount = 7;

// The first count terms, in parameter order: x, y, z, 1, x^2, y^2, x*y.
void BackgroundTerms(double x, double y, double z, int count, double* terms);

// sum of coefficients[i] * term i, in parameter order.
double BackgroundValue(const double* coefficients, double x, double y, double z, int count);

// The state of one background that its evaluations read and write.
struct BackgroundState {
    bool valid;            // the object is valid and has its arrays
    int fieldModeFilter;   // 0: every mode; else the only mode it acts at
    int linearOffset;      // the global offset of its first free coefficient
    int count;             // number of coefficients (4 or 7)
    const double* values;  // coefficients
    const int* fixed;      // their fixed flags
    double* falseOrigin;   // xfalse, yfalse, zfalse: set to the negated centre by every call
};

// The value at (x, y, z) relative to the centre (cx, cy, cz); 0.0 when not valid or filtered out.
// Line shifts and the field direction do not concern a background.
double BackgroundField(const BackgroundState& state, int mode, double x, double y, double z,
                       double cx, double cy, double cz);

// The derivatives with respect to the free coefficients, in parameter order, at most size of
// them; grad (when given) is cleared. Result 1, or 0 with count 0 when not valid or filtered out.
int BackgroundDerivatives(const BackgroundState& state, int mode, double* out, int size,
                          double* grad, double x, double y, double z, double cx, double cy,
                          double cz, int* count, int* offset);

// Both kinds of a row for CMagObject::GetRowDerivatives: the linear ones of BackgroundDerivatives
// and, a background having no nonlinear parameters, the base object's none (count 0, result 0).
void BackgroundRowDerivatives(const BackgroundState& state, int mode, double x, double y,
                              double z, double cx, double cy, double cz,
                              CMagObject::DerivativeOutput* linear,
                              CMagObject::DerivativeOutput* nonlinear);

// CMagObject::AddBlockField and BlockRowDerivatives of a background: the point operations above
// at every point of the block.
void BackgroundBlockField(const BackgroundState& state, const CMagObject::PointBlock& block,
                          double* values);
void BackgroundBlockRows(const BackgroundState& state, const CMagObject::PointBlock& block,
                         double* rows, int rowStride);

// Everything of the report after the common header line: the type line, the field-mode filter,
// the false origin and one line per coefficient.
void PrintBackgroundBody(FILE* f, int fieldModeFilter, const double falseOrigin[3],
                         const double* values, const double* errors, const int* fixed, int count);

#endif
