#include "CMagGrid.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "NumberText.h"

CMagGrid::CMagGrid(int nx, int ny, double x0, double y0, double z, double dx, double dy,
                   double* values, int owns)
{
    if (values == nullptr) return;  // empty and not valid
    m_gridValid = 1;
    m_nx = nx;
    m_ny = ny;
    const long long count = static_cast<long long>(nx) * ny;
    m_nodeCount = nx > 0 && ny > 0 && count <= INT_MAX ? static_cast<int>(count) : 0;
    m_x0 = x0;
    m_y0 = y0;
    m_z = z;
    m_dx = dx;
    m_dy = dy;
    m_observed = values;
    m_ownsObserved = owns != 0;
}

CMagGrid::~CMagGrid()
{
    if (m_ownsObserved) std::free(m_observed);
}

int CMagGrid::GetCentre(double* x, double* y, double* z) const
{
    if (x) *x = m_x0;
    if (y) *y = m_y0;
    if (z) *z = m_z;
    return 1;
}

int CMagGrid::RewindPoints()
{
    m_ix = m_iy = m_node = 0;
    return m_gridValid;
}

void CMagGrid::FillNode(int k, double* x, double* y, double* z, double* value, double* context,
                        int contextSize)
{
    const int iy = k / m_nx;
    const int ix = k - iy * m_nx;
    if (x) *x = m_x0 + ix * m_dx;
    if (y) *y = m_y0 + iy * m_dy;
    if (z) *z = m_z;
    if (value) *value = m_observed[k];
    GetAllNonlinearValues(context, contextSize);
}

int CMagGrid::NextPoint(double* x, double* y, double* z, double* value, int* index,
                        double* context, int contextSize, int)
{
    if (!m_gridValid || m_node >= m_nodeCount) return 0;
    FillNode(m_node, x, y, z, value, context, contextSize);
    if (index) *index = m_node;
    ++m_node;
    if (++m_ix == m_nx) {
        m_ix = 0;
        ++m_iy;
    }
    return 1;
}

int CMagGrid::GetPoint(int index, double* x, double* y, double* z, double* value,
                       double* context, int contextSize, int)
{
    if (index < 0 || index >= m_nodeCount) return 0;
    FillNode(index, x, y, z, value, context, contextSize);
    return 1;
}

int CMagGrid::GetPointCount() const { return m_nodeCount; }

int CMagGrid::SetComputedValues(const double* values, int alsoObserved)
{
    if (values == nullptr || m_nodeCount == 0) return 0;
    try {
        m_computed.assign(values, values + m_nodeCount);
    } catch (const std::bad_alloc&) {
        m_computed.clear();
        return 0;
    }
    if (alsoObserved) {
        // A new buffer of the grid's own: one handed in without ownership is left to its owner.
        auto* observed = static_cast<double*>(std::malloc(sizeof(double) * m_nodeCount));
        if (observed == nullptr) {
            m_computed.clear();
            return 0;
        }
        if (m_ownsObserved) std::free(m_observed);
        m_observed = observed;
        m_ownsObserved = true;
        for (int k = 0; k < m_nodeCount; ++k) m_observed[k] = values[k];
    }
    return 1;
}

int CMagGrid::HasPoints() const { return m_nodeCount > 0 ? 1 : 0; }

int CMagGrid::GetPosition(int index, double* x, double* y, double* z)
{
    if (index < 0 || index >= m_nodeCount) return 0;
    FillNode(index, x, y, z, nullptr, nullptr, 0);
    return 1;
}

int CMagGrid::GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                        double* zmax) const
{
    if (m_nodeCount == 0) return 0;
    if (xmin) *xmin = m_x0;
    if (xmax) *xmax = m_x0 + (m_nx - 1) * m_dx;
    if (ymin) *ymin = m_y0;
    if (ymax) *ymax = m_y0 + (m_ny - 1) * m_dy;
    if (zmin) *zmin = m_z;
    if (zmax) *zmax = m_z;
    return 1;
}

void CMagGrid::WriteTable(FILE* f)
{
    if (m_computed.empty()) return;
    double lo = 0.0, hi = 0.0;
    GetValueRange(1, &lo, &hi);
    PrintText(f, "DSAA\n%d %d\n%lf %lf\n%lf %lf\n%lg %lg\n", m_nx, m_ny, m_x0,
              m_x0 + (m_nx - 1) * m_dx, m_y0, m_y0 + (m_ny - 1) * m_dy, lo, hi);
    std::string row;
    for (int iy = 0; iy < m_ny; ++iy) {
        row.clear();
        const double* v = m_computed.data() + static_cast<std::size_t>(iy) * m_nx;
        for (int ix = 0; ix < m_nx; ++ix) AppendText(row, "%lg ", v[ix]);
        row += '\n';
        std::fwrite(row.data(), 1, row.size(), f);
    }
}

int CMagGrid::GetValueRange(int which, double* min, double* max) const
{
    if (min == nullptr || max == nullptr) return 0;
    const double* v = which == 1 ? (m_computed.empty() ? nullptr : m_computed.data()) : m_observed;
    if (v == nullptr || m_nodeCount == 0) return 1;
    double lo = v[0], hi = v[0];
    for (int k = 1; k < m_nodeCount; ++k) {
        if (v[k] > hi) hi = v[k];
        if (v[k] <= lo) lo = v[k];
    }
    *min = lo;
    *max = hi;
    return 1;
}

const double* CMagGrid::GetComputedValues() const
{
    return m_computed.empty() ? nullptr : m_computed.data();
}
