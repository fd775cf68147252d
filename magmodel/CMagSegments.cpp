/*
 * Models a bent pipeline as a chain of straight segments whose field is the sum of per-segment
 * pipe kernels, evaluated on cached segment geometry. Segment builds and caches each segment from
 * its two vertex triples. ComputeField and ChainDerivatives loop over the segments, skip those
 * without a frame and prepare the point once per segment. ChainDerivatives fills the shared work
 * arrays m_scratch (moment derivatives) and m_vertexScratch (vertex derivatives), from which the
 * derivative methods copy only the free entries. Mode 4, the absolute gradient, is handled apart
 * because its value and derivatives need the summed gradient of all segments before any
 * per-segment term can be finished.
 */
#include "CMagSegments.h"

#include <cmath>
#include <cstring>
#include <new>

#include "CMagPipe.h"
#include "NumberText.h"

// The segment count is 0 when the request is not positive or the base has no arrays; IsComplete
// then reports false and every evaluation gives zeros.
CMagSegments::CMagSegments(int induced, int segments)
    : CMagObject(induced, 3 * segments, 3 * segments + 3, "seg_pipe", "CMagSegments"),
      m_segments(segments > 0 && m_hasArrays ? segments : 0)
{
    SetLinearDerivativeKind(DerivAnalytic);
    SetNonlinearDerivativeKind(DerivAnalytic);
    // The work arrays are sized once, in the layouts ChainDerivatives indexes: 3 per segment for
    // moments and segment gradients, 9 per segment for moment gradients, and 3 per vertex for
    // vertex derivatives.
    try {
        m_scratch.assign(3 * m_segments, 0.0);
        m_kept.resize(m_segments);
        m_vertexScratch.assign(3 * m_segments + 3, 0.0);
        m_terms.resize(m_segments);
        m_segmentGradients.assign(3 * m_segments, 0.0);
        m_momentGradients.assign(9 * m_segments, 0.0);
    } catch (const std::bad_alloc&) {
        // Emptying the three arrays that IsComplete checks makes its size test fail, so a chain
        // short of memory gives no field.
        m_scratch.clear();
        m_kept.clear();
        m_vertexScratch.clear();
    }
}

CMagSegments::~CMagSegments() = default;

bool CMagSegments::IsComplete() const
{
    return m_segments > 0 && m_hasArrays &&
           m_scratch.size() == static_cast<std::size_t>(3 * m_segments) &&
           m_kept.size() == static_cast<std::size_t>(m_segments) &&
           m_vertexScratch.size() == static_cast<std::size_t>(3 * m_segments + 3);
}

int CMagSegments::GetLinearCount()
{
    // A non-induced chain uses the base count over its 3N moment components.
    if (!m_induced) return CMagObject::GetLinearCount();
    // Only the Jt values have a role; the fit sees the free ones.
    int free = 0;
    // Only the first N linear entries, the Jt values, are counted; with 30 segments and 2 of them
    // fixed the result is 28.
    if (m_hasArrays)
        for (int i = 0; i < m_segments; ++i)
            if (!LinearFixed(i)) ++free;
    return free;
}

int CMagSegments::GetLinearParams(double* buf, int size, int kind)
{
    if (!m_induced) return CMagObject::GetLinearParams(buf, size, kind);
    return GetRoleLinearParams(buf, size, kind, m_segments);
}

int CMagSegments::SetLinearParams(const double* buf, int size, int kind)
{
    if (!m_induced) return CMagObject::SetLinearParams(buf, size, kind);
    return SetRoleLinearParams(buf, size, kind, m_segments);
}

int CMagSegments::GetVertices(double* buf, int size)
{
    const int n = 3 * m_segments + 3;
    // n is 3N + 3, so with the default 30 segments buf must hold 93 doubles.
    if (!buf || size < n || !m_hasArrays) return -1;
    for (int k = 0; k < n; ++k) buf[k] = NonlinearValue(k);
    return 1;
}

int CMagSegments::HoldAlongChain(int* axis)
{
    if (!m_hasArrays) return 0;
    int held = 0;
    // Only the interior vertices 1..N-1 are examined; the direction at vertex k is taken from
    // vertex k-1 (nonlinear 3k-3) to vertex k+1 (nonlinear 3k+3).
    for (int k = 1; k < m_segments; ++k) {
        const double dx = NonlinearValue(3 * k + 3) - NonlinearValue(3 * k - 3);
        const double dy = NonlinearValue(3 * k + 4) - NonlinearValue(3 * k - 2);
        // The axis with the larger horizontal change is held, x on a tie: vertices at x 0, 10, 20
        // and y 0, 1, 2 give dx 20 and dy 2, so x of the middle vertex is held.
        const int a = std::fabs(dx) >= std::fabs(dy) ? 0 : 1;
        SetNonlinearParam(3 * k + a, 1, NonlinearValue(3 * k + a));
        // axis is overwritten on each pass, so it ends with the last interior vertex's choice;
        // with fewer than 2 segments it is left untouched and 0 is returned.
        if (axis) *axis = a;
        ++held;
    }
    return held;
}

const PipeSegment& CMagSegments::Segment(int i)
{
    KeptSegment& kept = m_kept[i];
    const double* A = &m_nonlinear.arrays[ParamValue][3 * i];
    // The key is the six end coordinates compared byte for byte, so any change, even 0.0 against
    // -0.0, rebuilds the geometry; moving one vertex rebuilds only the two segments that share it.
    if (!kept.known || std::memcmp(kept.ends, A, sizeof kept.ends) != 0) {
        std::memcpy(kept.ends, A, sizeof kept.ends);
        // The last argument stays true until a segment without a frame has been met; after that,
        // m_frameReported stays set for this chain.
        kept.geometry = PipeSegmentBetween(A, A + 3, !m_frameReported);
        if (!kept.geometry.hasFrame) m_frameReported = true;
        kept.known = true;
    }
    return kept.geometry;
}

void CMagSegments::SegmentMoment(int i, const double f[3], double m[3]) const
{
    // An induced moment lies along the field direction with size Jt: Jt 2 and f (0.6, 0, 0.8) give
    // m (1.2, 0, 1.6); otherwise the components are read from linear 3i..3i+2.
    if (m_induced) {
        const double jt = LinearValue(i);
        for (int k = 0; k < 3; ++k) m[k] = jt * f[k];
    } else {
        for (int k = 0; k < 3; ++k) m[k] = LinearValue(3 * i + k);
    }
}

double CMagSegments::ComputeField(int mode, const double* context, double x, double y, double z,
                                  double cx, double cy, double cz, double fx, double fy, double fz,
                                  int /*index*/)
{
    if (!IsComplete() || (mode != 1 && mode != 2 && mode != 4)) return 0.0;
    PipePoint q;
    double m[3];
    // The absolute gradient of the chain is the length of the sum of the segments' gradients,
    // not the sum of their lengths.
    if (mode == 4) {
        double sum[3] = {0.0, 0.0, 0.0}, g[3];
        for (int i = 0; i < m_segments; ++i) {
            const PipeSegment& s = Segment(i);
            if (!s.hasFrame) continue;
            PreparePipePoint(s, context, x, y, z, cx, cy, cz, fx, fy, fz, &q);
            SegmentMoment(i, q.f, m);
            PipeSegmentGradient(s, q, m, g);
            for (int k = 0; k < 3; ++k) sum[k] += g[k];
        }
        // Two segments with gradients (1, 0, 0) and (-1, 0, 0) give 0 here, not 2.
        return std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    }
    double sum = 0.0;
    for (int i = 0; i < m_segments; ++i) {
        const PipeSegment& s = Segment(i);
        if (!s.hasFrame) continue;
        PreparePipePoint(s, context, x, y, z, cx, cy, cz, fx, fy, fz, &q);
        SegmentMoment(i, q.f, m);
        sum += PipeSegmentValue(s, q, m, mode);
    }
    return sum;
}

int CMagSegments::GetLinearDerivatives(int mode, const double* context, double* out, int size,
                                       double* /*grad3*/, double x, double y, double z,
                                       double cx, double cy, double cz, double fx, double fy,
                                       double fz, int /*index*/, int* count, int* offset)
{
    *count = 0;
    if (!IsComplete()) return 0;
    // H is the number of moment parameters per segment: 1 (Jt) for an induced chain, 3 otherwise.
    const int H = m_induced ? 1 : 3;
    const int n = H * m_segments;
    // The offset is written before the size check, so it is set even when 0 is returned.
    if (offset) *offset = m_linearOffset;
    int freeCount = 0;
    for (int j = 0; j < n; ++j)
        if (!LinearFixed(j)) ++freeCount;
    if (freeCount > size) return 0;

    // Clearing first leaves zeros in modes other than 1 and 2 and for frameless segments, while
    // the result is still 1.
    for (int j = 0; j < n; ++j) m_scratch[j] = 0.0;
    if (mode == 1 || mode == 2) {
        PipePoint q;
        for (int i = 0; i < m_segments; ++i) {
            const PipeSegment& s = Segment(i);
            if (!s.hasFrame) continue;
            PreparePipePoint(s, context, x, y, z, cx, cy, cz, fx, fy, fz, &q);
            if (m_induced)
                m_scratch[i] = PipeSegmentUnitFieldValue(s, q, mode);
            else
                PipeSegmentAxisValues(s, q, mode, &m_scratch[3 * i]);
        }
    }
    // Free entries are packed in parameter order, so out[k] is the k-th free parameter, not
    // parameter k.
    for (int j = 0; j < n; ++j)
        if (!LinearFixed(j)) out[(*count)++] = m_scratch[j];
    return 1;
}

bool CMagSegments::ChainDerivatives(int mode, const double* context, double x, double y,
                                    double z, double cx, double cy, double cz, double fx,
                                    double fy, double fz, bool withVertices, double grad3[3])
{
    const int H = m_induced ? 1 : 3;
    // Every output is cleared first, so an unsupported mode, a frameless segment or a zero summed
    // gradient leaves zeros rather than values from an earlier point.
    for (int j = 0; j < H * m_segments; ++j) m_scratch[j] = 0.0;
    for (double& v : m_vertexScratch) v = 0.0;
    for (int k = 0; k < 3; ++k) grad3[k] = 0.0;
    if (mode != 1 && mode != 2 && mode != 4) return false;
    // Slots 3..5 of the point context hold the gradient direction used in mode 2; without a
    // context, the mode 2 vertex derivatives are 0.
    const double* n = context ? context + 3 : nullptr;
    PipePoint q;
    double m[3];
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < m_segments; ++i) {
        const PipeSegment& s = Segment(i);
        if (!s.hasFrame) {
            // The mode 4 pass after the loop reads m_terms and m_momentGradients for every
            // segment, so a frameless one must hold zeros there.
            if (mode == 4) {
                m_terms[i] = PipeSegmentEndTerms{};
                for (int k = 0; k < 9; ++k) m_momentGradients[9 * i + k] = 0.0;
            }
            continue;
        }
        PreparePipePoint(s, context, x, y, z, cx, cy, cz, fx, fy, fz, &q);
        if (mode == 4) {
            // The length of the sum needs every segment's gradient first.
            SegmentMoment(i, q.f, m);
            PipeSegmentGradient(s, q, m, &m_segmentGradients[3 * i]);
            for (int k = 0; k < 3; ++k) sum[k] += m_segmentGradients[3 * i + k];
            double unit[3];
            // Each segment's 3x3 block holds, for each moment axis k, the gradient from a unit
            // moment along k; the final pass dots it with the unit summed gradient.
            PipeSegmentMomentGradients(s, q, &m_momentGradients[9 * i], unit);
            // An induced segment's one moment lies along the field.
            if (m_induced)
                for (int k = 0; k < 3; ++k) m_momentGradients[9 * i + k] = unit[k];
            if (withVertices) PipeSegmentEndDerivatives(s, q, m, true, &m_terms[i]);
            continue;
        }
        if (m_induced)
            m_scratch[i] = PipeSegmentUnitFieldValue(s, q, mode);
        else
            PipeSegmentAxisValues(s, q, mode, &m_scratch[3 * i]);
        if (!withVertices) continue;
        SegmentMoment(i, q.f, m);
        PipeSegmentEndTerms t;
        // The flag is true in mode 2, where t.grad is read; mode 1 reads only t.value.
        PipeSegmentEndDerivatives(s, q, m, mode == 2, &t);
        // c 0..2 belong to vertex i and c 3..5 to vertex i + 1, both at 3i + c; an interior vertex
        // accumulates from both segments it bounds.
        for (int c = 0; c < 6; ++c) {
            const double d =
                mode == 1 ? t.value[c]
                          : (n ? t.grad[c][0] * n[0] + t.grad[c][1] * n[1] + t.grad[c][2] * n[2]
                               : 0.0);
            m_vertexScratch[3 * i + c] += d;
        }
    }
    if (mode == 4) {
        const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        // The length is 0 or NaN here: with no direction, everything stays zero, grad3 included,
        // and true is still returned.
        if (!(length > 0.0)) return true;
        // g is the unit vector of the summed gradient; by the chain rule, the derivative of its
        // length along a parameter is g dotted with that parameter's derivative of the sum.
        const double g[3] = {sum[0] / length, sum[1] / length, sum[2] / length};
        for (int i = 0; i < m_segments; ++i) {
            const double* d = &m_momentGradients[9 * i];
            for (int k = 0; k < H; ++k)
                m_scratch[H * i + k] = g[0] * d[3 * k] + g[1] * d[3 * k + 1] + g[2] * d[3 * k + 2];
            if (!withVertices) continue;
            const PipeSegmentEndTerms& t = m_terms[i];
            for (int c = 0; c < 6; ++c)
                m_vertexScratch[3 * i + c] +=
                    g[0] * t.grad[c][0] + g[1] * t.grad[c][1] + g[2] * t.grad[c][2];
        }
    }
    // Moving every vertex alike moves the whole chain.
    for (int k = 0; k <= m_segments; ++k)
        for (int c = 0; c < 3; ++c) grad3[c] += m_vertexScratch[3 * k + c];
    return true;
}

int CMagSegments::GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                          double* grad3, double x, double y, double z, double cx,
                                          double cy, double cz, double fx, double fy, double fz,
                                          int /*index*/, int* count, int* offset)
{
    *count = 0;
    if (!IsComplete()) return 0;
    if (offset) *offset = m_nonlinearOffset;
    const int n = 3 * m_segments + 3;
    int freeCount = 0;
    for (int k = 0; k < n; ++k)
        if (!NonlinearFixed(k)) ++freeCount;
    if (freeCount > size) return 0;
    double move[3];
    // The result is not checked: in an unsupported mode the arrays hold zeros, so 1 is returned
    // with zero derivatives.
    ChainDerivatives(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, true, move);
    if (grad3)
        for (int c = 0; c < 3; ++c) grad3[c] = move[c];
    for (int k = 0; k < n; ++k)
        if (!NonlinearFixed(k)) out[(*count)++] = m_vertexScratch[k];
    return 1;
}

void CMagSegments::GetRowDerivatives(int mode, const double* context, double x, double y,
                                     double z, double cx, double cy, double cz, double fx,
                                     double fy, double fz, int /*index*/,
                                     DerivativeOutput* linear, DerivativeOutput* nonlinear)
{
    // Each kind is filled only if its own free count fits its size, independently of the other.
    linear->count = linear->offset = linear->result = 0;
    nonlinear->count = nonlinear->offset = nonlinear->result = 0;
    if (!IsComplete()) return;
    const int H = m_induced ? 1 : 3;
    int freeLinear = 0, freeVertex = 0;
    for (int j = 0; j < H * m_segments; ++j)
        if (!LinearFixed(j)) ++freeLinear;
    for (int k = 0; k < 3 * m_segments + 3; ++k)
        if (!NonlinearFixed(k)) ++freeVertex;
    const bool wantLinear = freeLinear <= linear->size;
    const bool wantVertices = freeVertex <= nonlinear->size;
    double move[3];
    // Vertex terms are computed only when they will be copied.
    ChainDerivatives(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, wantVertices, move);
    if (wantLinear) {
        linear->offset = m_linearOffset;
        for (int j = 0; j < H * m_segments; ++j)
            if (!LinearFixed(j)) linear->out[linear->count++] = m_scratch[j];
        linear->result = 1;
    }
    if (wantVertices) {
        nonlinear->offset = m_nonlinearOffset;
        for (int c = 0; c < 3; ++c) nonlinear->grad3[c] = move[c];
        for (int k = 0; k < 3 * m_segments + 3; ++k)
            if (!NonlinearFixed(k)) nonlinear->out[nonlinear->count++] = m_vertexScratch[k];
        nonlinear->result = 1;
    }
}

void CMagSegments::Print(FILE* f)
{
    CMagObject::Print(f);
    if (!m_hasArrays) return;
    PrintText(f, "Segmented pipe object:\n");
    PrintText(f, m_induced ? "#   X  Y  Z   Jtotal\n" : "#   X  Y  Z   Jx  Jy  Jz\n");
    for (int k = 0; k <= m_segments; ++k) {
        PrintText(f, "%lg %lg %lg ", NonlinearValue(3 * k), NonlinearValue(3 * k + 1),
                  NonlinearValue(3 * k + 2));
        const bool last = k == m_segments;
        if (m_induced) {
            // Vertex N starts no segment, so its moment columns print 0.
            PrintText(f, "%lg\n", last ? 0.0 : LinearValue(k));
        } else {
            PrintText(f, "%lg %lg %lg\n", last ? 0.0 : LinearValue(3 * k),
                      last ? 0.0 : LinearValue(3 * k + 1), last ? 0.0 : LinearValue(3 * k + 2));
        }
        // Segment indexes m_kept, so reports are skipped when the work arrays could not be made.
        if (last || m_kept.empty()) continue;
        const PipeSegment& s = Segment(k);
        CMagPipe::Report r;
        const double* A = &m_nonlinear.arrays[ParamValue][3 * k];
        const double* errA = &m_nonlinear.arrays[ParamError][3 * k];
        PipeSegmentErrors(A, A + 3, errA, errA + 3, r.error);
        const double values[6] = {s.centre[0], s.centre[1], s.centre[2], s.halfLength,
                                  s.declination, s.inclination};
        bool allFixed = true;
        // A centre coordinate is fixed when that coordinate is fixed at both ends.
        for (int c = 0; c < 3; ++c) {
            r.fixed[c] = NonlinearFixed(3 * k + c) && NonlinearFixed(3 * k + 3 + c);
            allFixed = allFixed && r.fixed[c];
        }
        // The declination needs x and y of both vertices, length and inclination all six.
        r.fixed[3] = r.fixed[5] = allFixed;
        r.fixed[4] = r.fixed[0] && r.fixed[1];
        for (int c = 0; c < 6; ++c) r.value[c] = values[c];
        // For an induced chain only column 0 carries Jt (linear k); the other two print as 0 and
        // not fixed.
        for (int c = 0; c < 3; ++c) {
            const int j = m_induced ? k : 3 * k + c;
            const bool role = !m_induced || c == 0;
            r.moment[c] = role ? LinearValue(j) : 0.0;
            r.momentError[c] = role ? LinearError(j) : 0.0;
            r.momentFixed[c] = role && LinearFixed(j);
        }
        PrintText(f, "CMagPipe Name: pipe_segment\n");
        CMagPipe::PrintReport(f, m_induced, r);
    }
}
