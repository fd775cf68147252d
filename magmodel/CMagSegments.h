// CMagSegments: a pipeline as a chain of N straight pipe segments between N + 1 vertices. The
// vertex coordinates are its nonlinear parameters, so a fit bends the chain; each segment has its
// own moment per unit length. Every computation loads one segment at a time into an inner
// CMagPipe and sums.
//
// Nonlinear parameters 3k, 3k + 1, 3k + 2 (k = 0..N): X, Y, Z of vertex k (absolute, metres,
// z down); segment i runs from vertex i to vertex i + 1. Linear parameters 3i, 3i + 1, 3i + 2:
// (Jx, Jy, Jz) of segment i along x, y, z; an induced chain uses linear i, Jt of segment i, and
// exchanges only those N entries with the fit.
#ifndef MAGMODEL_CMAGSEGMENTS_H
#define MAGMODEL_CMAGSEGMENTS_H

#include <memory>
#include <vector>

#include "CMagObject.h"

class CMagPipe;

class CMagSegments : public CMagObject {
public:
    static const int kDefaultSegments = 30;

    // 3N linear and 3N + 3 nonlinear parameters, all free and 0; numerical derivatives for both.
    explicit CMagSegments(int induced, int segments = kDefaultSegments);
    ~CMagSegments() override;

    // N for an induced chain (one Jt per segment), 3N otherwise.
    int GetLinearCount() override;

    // An induced chain exchanges its free Jt entries (linear 0..N-1) alone.
    int GetLinearParams(double* buf, int size, int kind) override;
    int SetLinearParams(const double* buf, int size, int kind) override;

    // The sum over the segments of the inner pipe's value (in mode 4 the length of the sum of
    // their gradients); 0.0 without an inner pipe.
    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    // The segments' moment derivatives (their free entries in parameter order). In modes the
    // pipe has no derivatives for (3, 4, 5) they are 0.0 and the result is still 1. Result 0
    // (count 0) without an inner pipe or scratch array, or when out holds fewer than the free
    // moment parameters.
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;

    // The vertex table, each vertex followed by its segment's report. Vertex N starts no segment:
    // its moment columns are 0.
    void Print(FILE* f) override;
    int ContributesToModel() override { return 1; }

    // All 3N + 3 vertex coordinates, fixed ones included; -1 (nothing copied) when size is below
    // that, else 1.
    int GetVertices(double* buf, int size);

    // Sets the inner pipe to segment i: centre, half length, declination, inclination and moment.
    // Nothing for i outside 0..N-1 or without an inner pipe.
    void LoadSegment(int i);

    int GetSegmentCount() const { return m_segments; }

    // True when the chain got everything it computes with: its parameter arrays, the segments
    // asked for, the inner pipe and the scratch array. A chain short of memory gives no field.
    bool IsComplete() const;

private:
    // One segment as last loaded: its two vertices (the key, compared bit for bit), the pipe's
    // parameters they give and the pipe's frame. Kept for speed: a fit that moves one vertex
    // builds two frames again, not all of them.
    struct SegmentGeometry {
        double ends[6];
        double params[6];
        double frame[3][3];
        bool known = false;
        bool frameOk = false;
    };

    int m_segments;
    std::unique_ptr<CMagPipe> m_pipe;
    std::vector<double> m_scratch;  // 3N moment derivatives, sized once
    std::vector<SegmentGeometry> m_geometry;
};

#endif
