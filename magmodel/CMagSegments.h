// CMagSegments: a pipeline as a chain of N straight pipe segments between N + 1 vertices. The
// vertex coordinates are its nonlinear parameters, so a fit bends the chain; each segment has its
// own moment per unit length. Each segment's geometry is a plain value made from its two vertices
// (PipeSegment), kept until a vertex moves; the chain's field is the sum of the segments' fields
// as plain functions of that geometry and the segment's moment.
//
// Nonlinear parameters 3k, 3k + 1, 3k + 2 (k = 0..N): X, Y, Z of vertex k (absolute, metres,
// z down); segment i runs from vertex i to vertex i + 1. Linear parameters 3i, 3i + 1, 3i + 2:
// (Jx, Jy, Jz) of segment i along x, y, z; an induced chain uses linear i, Jt of segment i, and
// exchanges only those N entries with the fit.
#ifndef MAGMODEL_CMAGSEGMENTS_H
#define MAGMODEL_CMAGSEGMENTS_H

#include <vector>

#include "CMagObject.h"
#include "PipeSegment.h"

class CMagSegments : public CMagObject {
public:
    static const int kDefaultSegments = 30;

    // 3N linear and 3N + 3 nonlinear parameters, all free and 0; numerical derivatives for both.
    explicit CMagSegments(int induced, int segments = kDefaultSegments);
    ~CMagSegments() override;

    // The free moment parameters: the Jt values not fixed (induced), or the free entries of the
    // 3N moment components (as counted at the object list's last count).
    int GetLinearCount() override;

    // An induced chain exchanges its free Jt entries (linear 0..N-1) alone.
    int GetLinearParams(double* buf, int size, int kind) override;
    int SetLinearParams(const double* buf, int size, int kind) override;

    // The sum over the segments of their values in modes 1 and 2 (in mode 4 the length of the
    // sum of their gradients); 0.0 in other modes and for a chain that is not complete.
    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    // The segments' moment derivatives (their free entries in parameter order). In modes the
    // pipe has no derivatives for (3, 4, 5) they are 0.0 and the result is still 1. Result 0
    // (count 0) for a chain that is not complete, or when out holds fewer than the free moment
    // parameters.
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;

    // The derivatives with respect to the free vertex coordinates, in parameter order: each
    // vertex moves the ends of the segments it bounds. grad3 gets the derivatives with respect to
    // a move of the whole chain along x, y, z (as a source's own position; see the data sets).
    // Modes 1, 2 and 4; 0.0 in the others. Result 0 (count 0) for a chain that is not complete,
    // or when out holds fewer than the free vertex coordinates.
    int GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                double* grad3, double x, double y, double z, double cx, double cy,
                                double cz, double fx, double fy, double fz, int index, int* count,
                                int* offset) override;
    // Both kinds in one pass over the segments. In mode 4 the moment derivatives are those of the
    // length of the summed gradient (the linear design alone keeps its zeros there, for that
    // value is not linear in the moments).
    void GetRowDerivatives(int mode, const double* context, double x, double y, double z,
                           double cx, double cy, double cz, double fx, double fy, double fz,
                           int index, DerivativeOutput* linear,
                           DerivativeOutput* nonlinear) override;

    // The vertex table, each vertex followed by its segment's report in the pipe's form, with the
    // segment's errors: those of its moment as fitted, those of its centre, length and direction
    // propagated from its vertices' errors (taken as independent). A segment value is FIXED when
    // every vertex coordinate it depends on is. Vertex N starts no segment: its moment columns
    // are 0.
    void Print(FILE* f) override;
    int ContributesToModel() override { return 1; }

    // Fixes, at its current value, the horizontal coordinate (x or y) of every interior vertex
    // that lies more nearly along the chain there (from the vertex before to the vertex after):
    // a vertex on a straight leg can slide along it without changing the field, so a fit that
    // lets it creeps. The end vertices stay free, for moving them changes the pipe's length.
    // Returns the number of coordinates fixed; *axis gets that of the last one (0 x, 1 y).
    int HoldAlongChain(int* axis = nullptr);

    // All 3N + 3 vertex coordinates, fixed ones included; -1 (nothing copied) when size is below
    // that, else 1.
    int GetVertices(double* buf, int size);

    // The geometry of segment i (0..N-1) at the current vertices.
    const PipeSegment& Segment(int i);

    int GetSegmentCount() const { return m_segments; }

    // True when the chain got everything it computes with: its parameter arrays, the segments
    // asked for and its work arrays. A chain short of memory gives no field.
    bool IsComplete() const;

private:
    // One segment as last made: its two vertices (the key, compared bit for bit) and the geometry
    // they give. Kept for speed: a fit that moves one vertex makes two segments again, not all.
    struct KeptSegment {
        double ends[6];
        PipeSegment geometry;
        bool known = false;
    };

    // The moment per unit length of segment i along x, y, z, for field direction f (x, y, z).
    void SegmentMoment(int i, const double f[3], double m[3]) const;

    // Moment derivatives (all 3N or N entries) into m_scratch and vertex derivatives (all 3N + 3)
    // into m_vertexScratch at one point, with the chain's move derivatives in grad3; false in a
    // mode without derivatives (both then hold zeros).
    bool ChainDerivatives(int mode, const double* context, double x, double y, double z,
                          double cx, double cy, double cz, double fx, double fy, double fz,
                          bool withVertices, double grad3[3]);

    int m_segments;
    std::vector<double> m_vertexScratch;       // 3N + 3 vertex derivatives
    std::vector<PipeSegmentEndTerms> m_terms;  // per segment, for the absolute gradient
    std::vector<double> m_segmentGradients;    // 3 per segment: each segment's gradient
    std::vector<double> m_momentGradients;     // 9 per segment: gradients of unit moments
    std::vector<double> m_scratch;  // 3N moment derivatives, sized once
    std::vector<KeptSegment> m_kept;
    // A direction without frame is reported once per chain, not at every point.
    bool m_frameReported = false;
};

#endif
