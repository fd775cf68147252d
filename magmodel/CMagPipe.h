// CMagPipe: one straight, uniformly magnetised pipe segment, a line source with a centre, a half
// length, a direction and a moment per unit length. The segmented pipe owns one and loads it
// with each of its segments in turn; it is never placed in an object list by itself.
//
// Nonlinear parameters 0, 1, 2: X, Y, Z of the centre (absolute, metres, z down); 3: L, the half
// length; 4: D, the declination of the direction (radians, from the y axis toward x); 5: I, its
// inclination (radians, positive down). Linear parameters 0, 1, 2: the moment per unit length
// (Jx, Jy, Jz) along x, y and z, in this order (unlike the dipole's, whose first component lies
// along y); an induced pipe uses only linear 0, Jt, its moment along the Earth's field, and
// exchanges nothing else with the fit.
//
// Values in field modes 1 (total field), 2 (gradient along the point's direction) and 4 (absolute
// gradient) come from the kernels of PipeKernels.h; modes 1 and 2 also give the derivatives with
// respect to the moment. Position, length and direction are left to differences.
#ifndef MAGMODEL_CMAGPIPE_H
#define MAGMODEL_CMAGPIPE_H

#include "CMagObject.h"
#include "PipeSegment.h"

class CMagPipe : public CMagObject {
public:
    // 3 linear and 6 nonlinear parameters, all free and 0; numerical derivatives for both.
    explicit CMagPipe(int induced);

    // The free moment parameters: Jt (induced) or those of Jx, Jy, Jz not fixed (as counted at the
    // object list's last count).
    int GetLinearCount() override;

    // An induced pipe exchanges Jt alone (when it is free).
    int GetLinearParams(double* buf, int size, int kind) override;
    int SetLinearParams(const double* buf, int size, int kind) override;

    // Modes 1, 2 and 4; 0.0 in every other mode, and when the direction gives no frame.
    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    // Moment derivatives in modes 1 and 2 (Jx, Jy, Jz in this order, fixed ones left out; or Jt).
    // Result 0 with count 0 in other modes, when out is too small, and without a frame.
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;

    // The derivatives of the mode-1 value with respect to the point along the model axes x, y, z
    // (the length is the mode-4 value). False, nothing written, where ComputeField (mode, ...)
    // gives 0.0 for want of a value: not valid, filtered out, or no frame.
    bool GetFieldGradient(int mode, const double* context, double x, double y, double z, double cx,
                          double cy, double cz, double fx, double fy, double fz, double grad[3]);

    void Print(FILE* f) override;
    int ContributesToModel() override { return 1; }

    // What the report of one pipe segment shows after its header line: the six nonlinear values
    // (X, Y, Z, half length, declination, inclination; angles in radians) and the moment (Jt
    // alone when induced), each with its error and fixed flag.
    struct Report {
        double value[6], error[6];
        bool fixed[6];
        double moment[3], momentError[3];
        bool momentFixed[3];
    };
    // Writes that part of the report ("Position:" and below), angles in degrees: the pipe's own
    // report and the segments of a segmented pipe share it.
    static void PrintReport(FILE* f, int induced, const Report& r);

private:
    // One evaluation's moment (x, y, z order) and point set-up.
    struct Setup {
        PipePoint point;
        double m[3];
    };

    // False when the object is not valid, its field-mode filter excludes mode or the direction
    // gives no frame. Brings m_segment's centre and length up to the parameters.
    bool Prepare(int mode, const double* context, double x, double y, double z, double cx,
                 double cy, double cz, double fx, double fy, double fz, Setup* s);

    // The frame of the current direction, in m_segment; false when the direction gives none.
    // Rebuilt only when D or I changed, so that a run of points costs one frame.
    bool UpdateFrame();

    PipeSegment m_segment = {{0, 0, 0}, 0.0, 0.0, 0.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, true};
    double m_frameD = 0.0, m_frameI = 0.0;  // the angles m_segment's frame was built for
    bool m_frameKnown = false;              // whether m_frameD, m_frameI have been tried
    bool m_frameOk = false;
    // A direction that gives no frame is reported once per object, not at every point.
    bool m_frameReported = false;
};

#endif
