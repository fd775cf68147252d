// PipeSegment: the geometry of one straight pipe segment as a plain value (centre, half length,
// direction angles and frame), made once from its two end vertices or from its centre, length and
// direction, and the segment's field and moment derivatives at a point as plain functions of that
// geometry and a moment per unit length. The pipe and the segmented pipe both evaluate through
// these, so a chain of segments needs no stateful inner pipe.
//
// Vectors are in x, y, z order (z down), in metres; the Earth-field arguments (fx, fy, fz) come in
// the fit's order, fx along y, as every source receives them.
#ifndef MAGMODEL_PIPESEGMENT_H
#define MAGMODEL_PIPESEGMENT_H

struct PipeSegment {
    double centre[3];     // absolute
    double halfLength;    // L
    double declination;   // D, radians, from the y axis toward x
    double inclination;   // I, radians, positive down
    double frame[3][3];   // rows (e1, u, e3), u = (cos I sin D, cos I cos D, sin I)
    bool hasFrame;        // false when the direction gives no frame (non-finite angles)
};

// The segment from vertex A to vertex B: centre (A + B) / 2, L = |B - A| / 2, D = atan2(dx, dy),
// I = atan2(dz, horizontal length). Equal vertices give atan2(0, 0) = 0 for both angles: a unit
// axis and a segment adding 0. With report set a direction without frame writes the kernels'
// message once (see get_rotated); otherwise nothing is written.
PipeSegment PipeSegmentBetween(const double A[3], const double B[3], bool report);

// The segment with that centre, half length and direction (angles in radians).
PipeSegment PipeSegmentAlong(const double centre[3], double L, double D, double I, bool report);

// The first-order standard errors of a segment's centre (0..2), half length (3), declination
// (4) and inclination (5) from independent standard errors of its vertices' coordinates (errA,
// errB, x, y, z each). A direction of a segment of length 0 (or horizontal length 0 for the
// declination) is undetermined: its error is 0.
void PipeSegmentErrors(const double A[3], const double B[3], const double errA[3],
                       const double errB[3], double errors[6]);

// One point as a segment sees it: the shifted point, the centre relative to the evaluation
// centre, the field direction in x, y, z and the point's gradient direction in local axes.
struct PipePoint {
    double p[3];
    double c[3];
    double f[3];
    double localN[3];
};

// The set-up of a point (x, y, z relative to the evaluation centre (cx, cy, cz), context the
// point's shift and gradient direction or null) for a segment with a frame.
void PreparePipePoint(const PipeSegment& s, const double* context, double x, double y, double z,
                      double cx, double cy, double cz, double fx, double fy, double fz,
                      PipePoint* q);

// The segment's value at the point for a moment m per unit length (x, y, z) in field mode 1
// (total field), 2 (gradient along the point's direction) or 4 (absolute gradient); 0.0 in every
// other mode.
double PipeSegmentValue(const PipeSegment& s, const PipePoint& q, const double m[3], int mode);

// The derivatives of the mode-1 value with respect to the point along the model axes x, y, z.
void PipeSegmentGradient(const PipeSegment& s, const PipePoint& q, const double m[3],
                         double grad[3]);

// The value of a unit moment along the field (the derivative with respect to an induced
// segment's Jt), mode 1 or 2.
double PipeSegmentUnitFieldValue(const PipeSegment& s, const PipePoint& q, int mode);

// d[k]: the value of a unit moment along model axis k (the derivatives with respect to Jx, Jy,
// Jz), mode 1 or 2.
void PipeSegmentAxisValues(const PipeSegment& s, const PipePoint& q, int mode, double d[3]);

// The derivatives of a segment's contribution at one point with respect to the coordinates of
// its two end vertices (0..2 x, y, z of A, 3..5 those of B), for a moment m per unit length held
// fixed in model axes. A vertex moves the segment's centre, its length and its direction: the
// centre acts as the opposite move of the point, the length through the point dipoles at the two
// ends, the direction through the turn that, made of point, field direction and moment together,
// leaves the value unchanged.
struct PipeSegmentEndTerms {
    double value[6];    // of the mode-1 value
    double grad[6][3];  // of its gradient along the model axes (when asked for)
};

// The end derivatives at the point; the gradient's ones only with withGradient (its second
// derivatives in the point are taken as central differences of the closed-form gradient).
// A segment of length 0 gives 0.
void PipeSegmentEndDerivatives(const PipeSegment& s, const PipePoint& q, const double m[3],
                               bool withGradient, PipeSegmentEndTerms* t);

// The gradient along the model axes of the value of a unit moment along each model axis k
// (d[3 k + i]: the derivative along axis i for moment axis k), and of a unit moment along the
// field (unit[i]).
void PipeSegmentMomentGradients(const PipeSegment& s, const PipePoint& q, double d[9],
                                double unit[3]);

#endif
