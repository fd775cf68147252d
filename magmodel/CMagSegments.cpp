#include "CMagSegments.h"

#include <cmath>
#include <cstring>
#include <new>

#include "CMagPipe.h"
#include "NumberText.h"

CMagSegments::CMagSegments(int induced, int segments)
    : CMagObject(induced, 3 * segments, 3 * segments + 3, "seg_pipe", "CMagSegments"),
      m_segments(segments > 0 && m_hasArrays ? segments : 0)
{
    SetLinearDerivativeKind(DerivNumeric);
    SetNonlinearDerivativeKind(DerivNumeric);
    m_pipe.reset(new (std::nothrow) CMagPipe(induced));
    try {
        m_scratch.assign(3 * m_segments, 0.0);
        m_geometry.resize(m_segments);
    } catch (const std::bad_alloc&) {
        m_scratch.clear();
        m_geometry.clear();
    }
}

CMagSegments::~CMagSegments() = default;

bool CMagSegments::IsComplete() const
{
    return m_segments > 0 && m_pipe && m_scratch.size() == static_cast<std::size_t>(3 * m_segments)
           && m_geometry.size() == static_cast<std::size_t>(m_segments);
}

int CMagSegments::GetLinearCount() { return m_induced ? m_segments : 3 * m_segments; }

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
    if (!buf || size < n || !m_hasArrays) return -1;
    for (int k = 0; k < n; ++k) buf[k] = NonlinearValue(k);
    return 1;
}

void CMagSegments::LoadSegment(int i)
{
    if (i < 0 || i >= m_segments || !m_pipe) return;
    const double* A = &m_nonlinear.arrays[ParamValue][3 * i];
    SegmentGeometry scratch;
    SegmentGeometry& g = m_geometry.empty() ? scratch : m_geometry[i];
    if (!g.known || std::memcmp(g.ends, A, sizeof g.ends) != 0) {
        std::memcpy(g.ends, A, sizeof g.ends);
        const double* B = A + 3;
        const double dx = B[0] - A[0], dy = B[1] - A[1], dz = B[2] - A[2];
        const double h = std::sqrt(dx * dx + dy * dy);
        g.params[0] = 0.5 * (A[0] + B[0]);
        g.params[1] = 0.5 * (A[1] + B[1]);
        g.params[2] = 0.5 * (A[2] + B[2]);
        g.params[3] = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
        // Equal vertices give atan2(0, 0) = 0 for both: a unit axis and a segment adding 0.
        g.params[4] = std::atan2(dx, dy);
        g.params[5] = std::atan2(dz, h);
        g.frameOk = CMagPipe::BuildFrame(g.params[4], g.params[5], g.frame) != 0;
        g.known = true;
    }
    m_pipe->SetNonlinearParams(g.params, 6, ParamValue);
    // Without a frame the pipe tries itself, and reports the direction once.
    if (g.frameOk) m_pipe->UseFrame(g.frame);
    if (m_induced)
        m_pipe->SetLinearParams(&m_linear.arrays[ParamValue][i], 1, ParamValue);
    else
        m_pipe->SetLinearParams(&m_linear.arrays[ParamValue][3 * i], 3, ParamValue);
}

double CMagSegments::ComputeField(int mode, const double* context, double x, double y, double z,
                                  double cx, double cy, double cz, double fx, double fy, double fz,
                                  int index)
{
    if (!m_pipe || !m_hasArrays) return 0.0;
    // The absolute gradient of the chain is the length of the sum of the segments' gradients,
    // not the sum of their lengths.
    if (mode == 4) {
        double sum[3] = {0.0, 0.0, 0.0}, g[3];
        for (int i = 0; i < m_segments; ++i) {
            LoadSegment(i);
            if (!m_pipe->GetFieldGradient(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, g))
                continue;
            for (int k = 0; k < 3; ++k) sum[k] += g[k];
        }
        return std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    }
    double sum = 0.0;
    for (int i = 0; i < m_segments; ++i) {
        LoadSegment(i);
        sum += m_pipe->ComputeField(mode, context, x, y, z, cx, cy, cz, fx, fy, fz, index);
    }
    return sum;
}

int CMagSegments::GetLinearDerivatives(int mode, const double* context, double* out, int size,
                                       double* grad3, double x, double y, double z, double cx,
                                       double cy, double cz, double fx, double fy, double fz,
                                       int index, int* count, int* offset)
{
    *count = 0;
    if (!m_pipe || !m_hasArrays || m_scratch.size() != static_cast<std::size_t>(3 * m_segments))
        return 0;
    const int H = m_induced ? 1 : 3;
    const int n = H * m_segments;
    if (offset) *offset = m_linearOffset;
    int freeCount = 0;
    for (int j = 0; j < n; ++j)
        if (!LinearFixed(j)) ++freeCount;
    if (freeCount > size) return 0;

    for (int j = 0; j < n; ++j) m_scratch[j] = 0.0;
    for (int i = 0; i < m_segments; ++i) {
        LoadSegment(i);
        int local = 0;
        m_pipe->GetLinearDerivatives(mode, context, &m_scratch[i * H], H, grad3, x, y, z, cx, cy,
                                     cz, fx, fy, fz, index, &local, nullptr);
    }
    for (int j = 0; j < n; ++j)
        if (!LinearFixed(j)) out[(*count)++] = m_scratch[j];
    return 1;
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
            PrintText(f, "%lg\n", last ? 0.0 : LinearValue(k));
        } else {
            PrintText(f, "%lg %lg %lg\n", last ? 0.0 : LinearValue(3 * k),
                      last ? 0.0 : LinearValue(3 * k + 1), last ? 0.0 : LinearValue(3 * k + 2));
        }
        if (!last && m_pipe) {
            LoadSegment(k);
            m_pipe->Print(f);
        }
    }
}
