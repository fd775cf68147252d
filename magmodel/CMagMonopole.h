// CMagMonopole: a buried point pole, fitted in place of the dipole where a single pole explains
// the anomaly better (a long object seen end on).
//
// Nonlinear parameters 0, 1, 2: X, Y, Z of the pole in absolute coordinates (metres, z down).
// Linear parameter 0: the amplitude M, in the internal moment unit. Only the total field (field
// mode 1) is modelled; every other mode gets 0 and no derivatives. Derivatives are analytic for
// all four parameters. The kernels are the plain functions of MonopoleKernels.h.
#ifndef MAGMODEL_CMAGMONOPOLE_H
#define MAGMODEL_CMAGMONOPOLE_H

#include "CMagObject.h"

class CMagMonopole : public CMagObject {
public:
    // 1 linear and 3 nonlinear parameters, all free and 0; class "CMagMonopole", name "monopole".
    CMagMonopole();

    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;
    // grad3 gets all three position derivatives; out the free ones, in X, Y, Z order.
    int GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                double* grad3, double x, double y, double z, double cx, double cy,
                                double cz, double fx, double fy, double fz, int index, int* count,
                                int* offset) override;
    void Print(FILE* f) override;
    int ContributesToModel() override { return 1; }

private:
    // The shifted point and the pole relative to the collection centre, in x, y, z order; false
    // when the object is not valid.
    bool Geometry(const double* context, double x, double y, double z, double cx, double cy,
                  double cz, double point[3], double source[3]) const;
    bool ModeExcluded(int mode) const { return m_fieldModeFilter != 0 && m_fieldModeFilter != mode; }
};

#endif
