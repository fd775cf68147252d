// CMagDipole: a buried point dipole, the source model of every dipole fit.
//
// Nonlinear parameters 0, 1, 2: X, Y, Z of the dipole in absolute coordinates (metres, z down).
// Linear parameters 0, 1, 2: the moment (m1, m2, m3) with m1 along the y axis, m2 along the x axis
// and m3 along z, the order of the Earth-field vector (fx, fy, fz) = (cos I cos A, cos I sin A,
// sin I), whose fx also lies along y. An induced dipole uses only linear 0, Jt, its moment along
// the Earth's field; its other two entries have no role and are never exchanged with the fit.
//
// The field is evaluated in all five field modes (1 total field, 2 gradient along the point's
// direction n, 3 finite gradient along n with separation h, 4 absolute gradient, 5 absolute
// finite gradient), with analytic derivatives with respect to moment and position. The kernels
// are the plain functions of DipoleKernels.h.
#ifndef MAGMODEL_CMAGDIPOLE_H
#define MAGMODEL_CMAGDIPOLE_H

#include "CMagObject.h"
#include "DipoleKernels.h"

class CMagDipole : public CMagObject {
public:
    // 3 linear and 3 nonlinear parameters, all free and 0; analytic derivatives for both.
    explicit CMagDipole(int induced);

    // The free moment entries: Jt alone for an induced dipole (1, or 0 when it is fixed), else
    // those of the three components that are free (as last counted).
    int GetLinearCount() override;

    // An induced dipole exchanges Jt alone (when it is free), so that values meant for a
    // neighbour in the global parameter vector never land in its unused moment entries.
    int GetLinearParams(double* buf, int size, int kind) override;
    int SetLinearParams(const double* buf, int size, int kind) override;

    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;
    int GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                double* grad3, double x, double y, double z, double cx, double cy,
                                double cz, double fx, double fy, double fz, int index, int* count,
                                int* offset) override;
    // Both kinds with one set-up of the point.
    void GetRowDerivatives(int mode, const double* context, double x, double y, double z,
                           double cx, double cy, double cz, double fx, double fy, double fz,
                           int index, DerivativeOutput* linear,
                           DerivativeOutput* nonlinear) override;

    // The total field of a block (and its derivatives) point after point with the arithmetic of
    // the point operations; the other modes go point by point.
    bool AddBlockField(const PointBlock& block, double* values) override;
    bool BlockRowDerivatives(const PointBlock& block, double* rows, int rowStride) override;
    void Print(FILE* f) override;
    int ContributesToModel() override { return 1; }

    // Size and direction of the moment, in degrees, for the result lines: Jt (the size), INCL,
    // DECL (measured like the declination, azimuth being the local X azimuth) and ANGL (the angle
    // between moment and Earth field; 0 for an induced dipole). A zero moment is not guarded.
    void GetMomentAngles(double fx, double fy, double fz, double azimuth, double* Jt, double* INCL,
                         double* DECL, double* ANGL);

private:
    // One evaluation's geometry in x, y, z order: d = shifted point minus dipole, the field
    // direction, the effective moment, and the point's gradient direction and separation.
    struct Setup {
        double d[3];
        double f[3];
        double m[3];
        double n[3];
        double h;
        DipolePowers p;  // the inverse powers of |d|
    };

    // The powers of the last d, kept because a Jacobian row asks for the linear and the
    // nonlinear derivatives at the same point one after the other.
    mutable double m_powersD[3] = {0.0, 0.0, 0.0};
    mutable DipolePowers m_powers = DipolePowersAt(m_powersD);

    // Everything of Setup but d and the powers; false as Prepare.
    bool PrepareFrame(int mode, const double* context, double fx, double fy, double fz,
                      Setup* s) const;
    // What every point of a block shares: its set's context and the source position relative
    // to the centre.
    struct BlockPlace {
        const double* context;
        double source[3];
    };
    BlockPlace PlaceOf(const PointBlock& b) const;
    // d and the powers of point k of a block, the rest of s from PrepareFrame.
    void PreparePoint(const PointBlock& b, const BlockPlace& place, int k, Setup* s) const;
    // False when the object is not valid or its field-mode filter excludes mode.
    bool Prepare(int mode, const double* context, double x, double y, double z, double cx,
                 double cy, double cz, double fx, double fy, double fz, Setup* s) const;

    // The bodies of the two derivative operations once the point is set up (count starts at 0).
    int LinearAt(int mode, const Setup& s, double* out, int size, int* count) const;
    int NonlinearAt(int mode, const Setup& s, double* out, int size, double* grad3,
                    int* count) const;

    // The mode-5 value with the given moment (x, y, z order).
    static double AbsoluteFiniteGradient(const Setup& s, const double m[3]);

    // Writes the derivatives with respect to the free moment parameters of a value whose moment
    // sensitivity (x, y, z order) is sens. Result 0 (count 0) when out is too small or, for an
    // induced dipole, Jt is fixed.
    int PackLinear(const double sens[3], const double f[3], double* out, int size,
                   int* count) const;
    // Writes the free entries of grad3 (X, Y, Z order) to out.
    void PackNonlinear(const double grad3[3], double* out, int* count) const;
};

#endif
