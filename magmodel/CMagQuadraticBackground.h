// CMagQuadraticBackground: a regional field added to the sources of a fit, a quadratic surface,
// A*x + B*y + C*z + D + A2*x^2 + B2*y^2 + AB*x*y, written around the centre of the data collection
// (x, y, z are relative to it), which keeps the coefficients well conditioned. Linear parameters
// only (A, B, C, D, A2, B2, AB), so the linear step determines them directly. Every evaluation
// stores the negated centre as the false origin (xfalse, yfalse, zfalse), which turns the fitted
// polynomial into one of absolute coordinates.
#ifndef MAGMODEL_CMAGQUADRATICBACKGROUND_H
#define MAGMODEL_CMAGQUADRATICBACKGROUND_H

#include "BackgroundPolynomial.h"
#include "CMagObject.h"

class CMagQuadraticBackground : public CMagObject {
public:
    // All coefficients free and 0, false origin 0; analytic derivatives.
    CMagQuadraticBackground();

    // The same value in every field mode; the context (line shifts), the field direction and the
    // point index do not concern a background.
    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;
    // The linear derivatives above and the base's (none) for the nonlinear kind, in one call.
    void GetRowDerivatives(int mode, const double* context, double x, double y, double z,
                           double cx, double cy, double cz, double fx, double fy, double fz,
                           int index, DerivativeOutput* linear,
                           DerivativeOutput* nonlinear) override;
    bool AddBlockField(const PointBlock& block, double* values) override;
    bool BlockRowDerivatives(const PointBlock& block, double* rows, int rowStride) override;
    void Print(FILE* f) override;
    int ContributesToModel() override { return 1; }

private:
    BackgroundState State();

    double m_falseOrigin[3] = {0.0, 0.0, 0.0};  // xfalse, yfalse, zfalse
};

#endif
