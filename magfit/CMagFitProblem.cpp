#include "CMagFitProblem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "CMagDataCollection.h"
#include "CMagObjectList.h"

namespace {
const double kRadians = 0.017453292519943295;

// Room the scratch row keeps beyond n, so that an object that writes a few values more than it
// was offered cannot reach past it.
const int kScratchMargin = 16;

// A block for one fit step; false when there is no memory for it.
bool Reserve(std::vector<double>& block, std::size_t size)
{
    try {
        block.assign(size, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
}  // namespace

struct CMagFitProblem::Point {
    double x, y, z;  // position minus the collection centre
    double value;    // observed value
    int global;      // global point number
    int local;       // index within its data set
    CMagData* set;   // the data set that holds it
    int mode;        // its data set's FieldMode
    const double* context;  // ownContext, or the one context of a set with columns
    double ownContext[kPointContextSize];
};

CMagFitProblem::CMagFitProblem() { UpdateFieldDirection(); }

CMagFitProblem::~CMagFitProblem() = default;

// ---- Earth field and counts ----

void CMagFitProblem::SetEarthField(double inclination, double declination, double azimuth)
{
    m_inclination = inclination;
    m_declination = declination;
    m_azimuth = azimuth;
    UpdateFieldDirection();
}

void CMagFitProblem::UpdateFieldDirection()
{
    const double A = 90.0 - m_azimuth + m_declination;
    m_inclinationRad = m_inclination * kRadians;
    m_angleARad = A * kRadians;
    m_fx = std::cos(m_inclinationRad) * std::cos(m_angleARad);
    m_fy = std::cos(m_inclinationRad) * std::sin(m_angleARad);
    m_fz = std::sin(m_inclinationRad);
}

void CMagFitProblem::GetFieldDirection(double* fx, double* fy, double* fz, double* azimuth) const
{
    if (fx) *fx = m_fx;
    if (fy) *fy = m_fy;
    if (fz) *fz = m_fz;
    if (azimuth) *azimuth = m_azimuth;
}

int CMagFitProblem::GetCounts(int* m, int* nL, int* nN)
{
    if (!dataCollection || !objectList) return 0;
    if (m) *m = dataCollection->GetPointCount();
    if (nL) *nL = objectList->GetLinearCount();
    if (nN) *nN = objectList->GetNonlinearCount();
    return 1;
}

CMagDataCollection* CMagFitProblem::GetDataCollection() { return dataCollection; }
IterationCallback CMagFitProblem::GetIterationCallback() { return m_callback; }
void CMagFitProblem::SetIterationCallback(IterationCallback callback) { m_callback = callback; }

int CMagFitProblem::GetDerivativeKind()
{
    if (!objectList) return 0;
    int linearKind = 0, nonlinearKind = 0;
    objectList->GetDerivativeKinds(&linearKind, &nonlinearKind);
    return linearKind < nonlinearKind ? linearKind : nonlinearKind;
}

// ---- the point walk ----

bool CMagFitProblem::TakePoint(int index, Point* p)
{
    p->context = p->ownContext;
    p->global = index;
    p->local = -1;
    const bool kept = m_keepWalk && m_walkValid;
    if (index >= 0 && kept && m_lastSet && index >= m_lastBase &&
        index < m_lastBase + m_lastCount) {
        // The rows of one Jacobian come in order: most fall in the set of the row before.
        const int i = index - m_lastBase;
        p->local = i;
        p->set = m_lastSet;
        if (m_lastPlain) {
            const std::size_t at = static_cast<std::size_t>(i) * m_lastColumns.stride;
            p->x = m_lastColumns.x[at];
            p->y = m_lastColumns.y[at];
            p->z = m_lastColumns.z[at];
            p->value = m_lastColumns.value[at];
            p->context = m_lastContext;
        } else {
            for (double& c : p->ownContext) c = 0.0;
            p->set->GetPoint(i, &p->x, &p->y, &p->z, &p->value, p->ownContext,
                             kPointContextSize, 0);
        }
        p->mode = m_lastMode;
    } else {
        for (double& c : p->ownContext) c = 0.0;
        if (index < 0)
            p->set = dataCollection->NextPoint(&p->x, &p->y, &p->z, &p->value, &p->global,
                                               &p->local, p->ownContext, kPointContextSize, 0);
        else
            p->set = dataCollection->GetPoint(index, &p->x, &p->y, &p->z, &p->value, &p->local,
                                              p->ownContext, kPointContextSize, 0);
        if (!p->set) return false;
        p->mode = p->set->GetFieldMode();
        if (index >= 0 && kept) {
            m_lastSet = p->set;
            m_lastBase = index - p->local;
            m_lastCount = p->set->GetPointCount();
            m_lastMode = p->mode;
            for (double& c : m_lastContext) c = 0.0;
            m_lastPlain = p->set->GetColumns(&m_lastColumns, m_lastContext, kPointContextSize) &&
                          m_lastColumns.count == m_lastCount;
        }
    }
    double cx = 0.0, cy = 0.0, cz = 0.0;
    if (kept) {
        cx = m_walkCentre[0];
        cy = m_walkCentre[1];
        cz = m_walkCentre[2];
    } else {
        dataCollection->GetCentre(&cx, &cy, &cz);
    }
    p->x -= cx;
    p->y -= cy;
    p->z -= cz;
    return true;
}

bool CMagFitProblem::TakePlainSets()
{
    const int sets = dataCollection->GetSetCount();
    try {
        m_plainSets.resize(sets);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int used = 0;
    for (int k = 0; k < sets; ++k) {
        CMagData* set = dataCollection->GetSet(k);
        if (!set) continue;
        PlainSet& plain = m_plainSets[used];
        for (double& c : plain.context) c = 0.0;
        if (!set->GetColumns(&plain.columns, plain.context, kPointContextSize) ||
            plain.columns.count != set->GetPointCount())
            return false;
        plain.set = set;
        plain.mode = set->GetFieldMode();
        ++used;
    }
    m_plainSets.resize(used);
    return true;
}

template <class Visit>
void CMagFitProblem::WalkPoints(int limit, Visit visit)
{
    Point p;
    if (TakePlainSets()) {
        double cx = 0.0, cy = 0.0, cz = 0.0;
        dataCollection->GetCentre(&cx, &cy, &cz);
        int base = 0;
        for (const PlainSet& plain : m_plainSets) {
            const CMagData::Columns& c = plain.columns;
            p.set = plain.set;
            p.mode = plain.mode;
            p.context = plain.context;
            for (int i = 0; i < c.count; ++i) {
                p.global = base + i;
                if (p.global >= limit) return;
                p.local = i;
                const std::size_t at = static_cast<std::size_t>(i) * c.stride;
                p.x = c.x[at] - cx;
                p.y = c.y[at] - cy;
                p.z = c.z[at] - cz;
                p.value = c.value[at];
                visit(p);
            }
            base += c.count;
        }
        return;
    }
    dataCollection->RewindPoints();
    while (TakePoint(-1, &p))
        if (p.global >= 0 && p.global < limit) visit(p);
}

bool CMagFitProblem::TakeWalk()
{
    if (m_keepWalk && m_walkValid) return true;
    m_lastSet = nullptr;
    m_rowBlockCount = 0;
    m_rowBlocksRefused = false;
    // Walking the list also places every member at its global offsets, which the derivative
    // operations read; nothing changes either while the points are walked.
    m_walk.clear();
    m_contributors.clear();
    m_memberAsked = nullptr;
    int nonlinearOffset = 0, linearOffset = 0;
    objectList->Rewind();
    try {
        while (CMagObject* obj = objectList->Next(&nonlinearOffset, &linearOffset)) {
            m_walk.push_back(obj);
            if (obj->ContributesToModel() != 0) m_contributors.push_back(obj);
        }
    } catch (const std::bad_alloc&) {
        m_walk.clear();
        m_contributors.clear();
        m_walkValid = false;
        return false;
    }
    GetCounts(&m_walkM, &m_walkNL, &m_walkNN);
    dataCollection->GetCentre(&m_walkCentre[0], &m_walkCentre[1], &m_walkCentre[2]);
    m_walkValid = true;
    return true;
}

bool CMagFitProblem::IsMember(CMagObject* obj)
{
    if (obj != m_memberAsked) {
        m_memberAsked = obj;
        m_memberAnswer = false;
        for (CMagObject* member : m_walk)
            if (member == obj) m_memberAnswer = true;
        m_memberLinear = m_memberAnswer && obj->GetLinearCount() > 0;
        m_memberNonlinear = m_memberAnswer && obj->GetNonlinearCount() > 0;
    }
    return m_memberAnswer;
}

double CMagFitProblem::ModelAt(const Point& p, double cx, double cy, double cz)
{
    const CMagObject* own = p.set;
    double sum = 0.0;
    for (CMagObject* obj : m_contributors)
        sum += obj->ComputeField(p.mode, p.context, p.x, p.y, p.z, cx, cy, cz, m_fx, m_fy, m_fz,
                                 obj == own ? p.local : -1);
    return sum;
}

int CMagFitProblem::GetObservedValues(double* buf)
{
    int m = 0;
    if (!GetCounts(&m, nullptr, nullptr)) return 0;
    WalkPoints(m, [&](const Point& p) { buf[p.global] = p.value; });
    return 1;
}

int CMagFitProblem::ComputeModel(double* buf, int size, int residual)
{
    int m = 0;
    if (!GetCounts(&m, nullptr, nullptr) || m > size || !TakeWalk()) return 0;
    for (int i = 0; i < m; ++i) buf[i] = 0.0;
    if (BlockModel(buf, m, residual)) return 1;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    dataCollection->GetCentre(&cx, &cy, &cz);
    // One walk over the points with the objects inside: each point's sum still runs over the
    // objects in list order.
    WalkPoints(m, [&](const Point& p) {
        const double model = ModelAt(p, cx, cy, cz);
        buf[p.global] = residual ? p.value - model : model;
    });
    return 1;
}

double CMagFitProblem::ComputePointModel(int point, int residual)
{
    if (!GetCounts(nullptr, nullptr, nullptr) || point < 0) return 0.0;
    Point p;
    if (!TakePoint(point, &p) || !TakeWalk()) return 0.0;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    dataCollection->GetCentre(&cx, &cy, &cz);
    const double model = ModelAt(p, cx, cy, cz);
    return residual ? p.value - model : model;
}

// ---- Jacobian ----

// Inline: a row places three to six short runs of values.
inline void CMagFitProblem::PlaceDerivatives(const double* values, std::size_t kept, int count,
                                             int offset, double* buf, int row, int rows,
                                             int nCols, int columnOffset, int columnMajor)
{
    if (count > static_cast<int>(kept)) count = static_cast<int>(kept);
    // Values whose column falls outside [0, nCols) are dropped.
    const int first = offset - columnOffset;
    const int begin = first < 0 ? -first : 0;
    const int end = nCols - first < count ? nCols - first : count;
    if (columnMajor) {
        const std::size_t stride = static_cast<std::size_t>(rows);
        for (int k = begin; k < end; ++k)
            buf[row + static_cast<std::size_t>(first + k) * stride] = values[k];
    } else {
        double* to = buf + static_cast<std::size_t>(row) * nCols;
        for (int k = begin; k < end; ++k) to[first + k] = values[k];
    }
}

bool CMagFitProblem::OwnSetTakes(CMagObject* own, bool linear)
{
    if (!own || !IsMember(own)) return false;
    // A set with no free parameter of the kind writes no value of it.
    return linear ? m_memberLinear : m_memberNonlinear;
}

void CMagFitProblem::DerivativeRow(const Point& p, double cx, double cy, double cz, bool linear,
                                   double* buf, int row, int rows, int nCols, int columnOffset,
                                   int columnMajor)
{
    double* scratch = m_scratch.data();
    const int room = m_scratchRoom;
    const CMagObject* set = p.set;

    auto derivatives = [&](CMagObject* obj, double* grad3, int index, int* count, int* offset) {
        *count = 0;
        *offset = 0;
        return linear ? obj->GetLinearDerivatives(p.mode, p.context, scratch, room, grad3, p.x, p.y,
                                                  p.z, cx, cy, cz, m_fx, m_fy, m_fz, index, count,
                                                  offset)
                      : obj->GetNonlinearDerivatives(p.mode, p.context, scratch, room, grad3, p.x,
                                                     p.y, p.z, cx, cy, cz, m_fx, m_fy, m_fz, index,
                                                     count, offset);
    };
    auto place = [&](int count, int offset) {
        PlaceDerivatives(scratch, m_scratch.size(), count, offset, buf, row, rows, nCols,
                         columnOffset, columnMajor);
    };

    double grad3[3] = {0.0, 0.0, 0.0};
    int count = 0, offset = 0;
    for (CMagObject* obj : m_contributors) {
        double objGrad3[3] = {0.0, 0.0, 0.0};
        if (!derivatives(obj, objGrad3, obj == set ? p.local : -1, &count, &offset)) continue;
        place(count, offset);
        grad3[0] += objGrad3[0];
        grad3[1] += objGrad3[1];
        grad3[2] += objGrad3[2];
    }
    // The point's own data set turns the summed source position derivatives into the
    // derivatives of its shifts; this replaces what it wrote during the walk.
    CMagObject* own = p.set;
    if (OwnSetTakes(own, linear) && derivatives(own, grad3, p.local, &count, &offset))
        place(count, offset);
}

void CMagFitProblem::DerivativeRows(const Point& p, double cx, double cy, double cz, double* buf,
                                    int row, int rows, int nCols, int columnOffset,
                                    int columnMajor)
{
    // The values of DerivativeRow's linear pass followed by its nonlinear pass, with one call
    // per object for both kinds: each kind keeps its own scratch and its own sum of the
    // position derivatives, and no two objects write the same column, so only the order in
    // which the columns are written differs.
    const CMagObject* set = p.set;
    CMagObject::DerivativeOutput linear = {m_scratch.data(), m_scratchRoom, nullptr, 0, 0, 0};
    CMagObject::DerivativeOutput nonlinear = {m_scratchNonlinear.data(), m_scratchRoom, nullptr,
                                              0, 0, 0};
    double linearGrad3[3] = {0.0, 0.0, 0.0}, nonlinearGrad3[3] = {0.0, 0.0, 0.0};
    for (CMagObject* obj : m_contributors) {
        double objLinear[3] = {0.0, 0.0, 0.0}, objNonlinear[3] = {0.0, 0.0, 0.0};
        linear.grad3 = objLinear;
        nonlinear.grad3 = objNonlinear;
        obj->GetRowDerivatives(p.mode, p.context, p.x, p.y, p.z, cx, cy, cz, m_fx, m_fy, m_fz,
                               obj == set ? p.local : -1, &linear, &nonlinear);
        if (linear.result) {
            PlaceDerivatives(linear.out, m_scratch.size(), linear.count, linear.offset, buf, row,
                             rows, nCols, columnOffset, columnMajor);
            for (int k = 0; k < 3; ++k) linearGrad3[k] += objLinear[k];
        }
        if (nonlinear.result) {
            PlaceDerivatives(nonlinear.out, m_scratchNonlinear.size(), nonlinear.count,
                             nonlinear.offset, buf, row, rows, nCols, columnOffset, columnMajor);
            for (int k = 0; k < 3; ++k) nonlinearGrad3[k] += objNonlinear[k];
        }
    }
    CMagObject* own = p.set;
    int count = 0, offset = 0;
    if (OwnSetTakes(own, true) &&
        own->GetLinearDerivatives(p.mode, p.context, linear.out, m_scratchRoom, linearGrad3, p.x,
                                  p.y, p.z, cx, cy, cz, m_fx, m_fy, m_fz, p.local, &count,
                                  &offset))
        PlaceDerivatives(linear.out, m_scratch.size(), count, offset, buf, row, rows, nCols,
                         columnOffset, columnMajor);
    count = 0;
    offset = 0;
    if (OwnSetTakes(own, false) &&
        own->GetNonlinearDerivatives(p.mode, p.context, nonlinear.out, m_scratchRoom,
                                     nonlinearGrad3, p.x, p.y, p.z, cx, cy, cz, m_fx, m_fy, m_fz,
                                     p.local, &count, &offset))
        PlaceDerivatives(nonlinear.out, m_scratchNonlinear.size(), count, offset, buf, row, rows,
                         nCols, columnOffset, columnMajor);
}

int CMagFitProblem::BuildJacobian(double* buf, int rows, int nCols, int columnOffset,
                                  int columnMajor, bool linear, bool nonlinear, int point)
{
    int m = 0, nL = 0, nN = 0;
    if (!GetCounts(&m, &nL, &nN)) return 0;
    m_scratchRoom = nL + nN;
    const std::size_t need = static_cast<std::size_t>(nL + nN) + kScratchMargin;
    if (m_scratch.size() < need || m_scratchNonlinear.size() < need) {
        try {
            m_scratch.resize(need);
            m_scratchNonlinear.resize(need);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (!TakeWalk()) return 0;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    dataCollection->GetCentre(&cx, &cy, &cz);

    // Both kinds with one call per object and row; one kind alone (the linear design) through
    // its own pass.
    const auto derivativeRow = [&](const Point& q, int row) {
        if (linear && nonlinear)
            DerivativeRows(q, cx, cy, cz, buf, row, rows, nCols, columnOffset, columnMajor);
        else if (linear || nonlinear)
            DerivativeRow(q, cx, cy, cz, linear, buf, row, rows, nCols, columnOffset,
                          columnMajor);
    };
    if (point >= 0) {
        Point p;
        if (!TakePoint(point, &p)) return 0;
        derivativeRow(p, 0);
        return 1;
    }
    WalkPoints(rows, [&](const Point& q) { derivativeRow(q, q.global); });
    return 1;
}

int CMagFitProblem::GetJacobian(double* buf, int columnMajor)
{
    int m = 0, nL = 0, nN = 0;
    if (!GetCounts(&m, &nL, &nN)) return 0;
    const int n = nL + nN;
    // The blocks write every entry; the point walk only the objects' own.
    if (BlockJacobian(buf, m, n, 0, n, columnMajor)) return 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(m) * n; ++i) buf[i] = 0.0;
    return BuildJacobian(buf, m, n, 0, columnMajor, true, true, -1);
}

// ---- blocks of points ----

CMagObject::PointBlock CMagFitProblem::BlockOf(const PlainSet& set, int first, int count) const
{
    const CMagData::Columns& c = set.columns;
    const std::size_t at = static_cast<std::size_t>(first) * c.stride;
    CMagObject::PointBlock b;
    b.mode = set.mode;
    b.context = set.context;
    b.x = c.x + at;
    b.y = c.y + at;
    b.z = c.z + at;
    b.stride = c.stride;
    b.count = count;
    b.cx = m_walkCentre[0];
    b.cy = m_walkCentre[1];
    b.cz = m_walkCentre[2];
    b.fx = m_fx;
    b.fy = m_fy;
    b.fz = m_fz;
    return b;
}

bool CMagFitProblem::BlockRows(const PlainSet& set, const CMagObject::PointBlock& b, double* rows,
                               int n)
{
    // A set that takes derivatives of its own needs the sources' position derivatives, which
    // the blocks do not give.
    if (OwnSetTakes(set.set, true) || OwnSetTakes(set.set, false)) return false;
    std::fill(rows, rows + static_cast<std::size_t>(b.count) * n, 0.0);
    for (CMagObject* obj : m_contributors)
        if (obj == set.set || !obj->BlockRowDerivatives(b, rows, n)) return false;
    return true;
}

bool CMagFitProblem::ReserveBlock(std::vector<double>& block, int n)
{
    const std::size_t need = static_cast<std::size_t>(kBlockPoints) * (n > 1 ? n : 1);
    if (block.size() >= need) return true;
    try {
        block.resize(need);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CMagFitProblem::BlockModel(double* buf, int m, int residual)
{
    if (!TakePlainSets() || !ReserveBlock(m_blockValues, 1)) return false;
    double* values = m_blockValues.data();
    int base = 0;
    for (const PlainSet& set : m_plainSets) {
        const CMagData::Columns& c = set.columns;
        for (int first = 0; first < c.count; first += kBlockPoints) {
            const int count = std::min(kBlockPoints, c.count - first);
            if (base + first + count > m) return false;
            const CMagObject::PointBlock b = BlockOf(set, first, count);
            std::fill(values, values + count, 0.0);
            for (CMagObject* obj : m_contributors)
                if (obj == set.set || !obj->AddBlockField(b, values)) return false;
            double* out = buf + base + first;
            if (residual) {
                for (int k = 0; k < count; ++k)
                    out[k] = c.value[static_cast<std::size_t>(first + k) * c.stride] - values[k];
            } else {
                std::copy(values, values + count, out);
            }
        }
        base += c.count;
    }
    return base == m;
}

bool CMagFitProblem::BlockJacobian(double* buf, int m, int n, int firstColumn, int columns,
                                   int columnMajor)
{
    if (!TakeWalk() || !TakePlainSets() || !ReserveBlock(m_blockRows, n)) return false;
    double* rows = m_blockRows.data();
    int base = 0;
    for (const PlainSet& set : m_plainSets) {
        for (int first = 0; first < set.columns.count; first += kBlockPoints) {
            const int count = std::min(kBlockPoints, set.columns.count - first);
            if (base + first + count > m ||
                !BlockRows(set, BlockOf(set, first, count), rows, n))
                return false;
            const std::size_t row0 = static_cast<std::size_t>(base + first);
            for (int k = 0; k < count; ++k) {
                const double* from = rows + static_cast<std::size_t>(k) * n + firstColumn;
                if (columnMajor)
                    for (int j = 0; j < columns; ++j)
                        buf[row0 + k + static_cast<std::size_t>(j) * m] = from[j];
                else
                    std::copy(from, from + columns, buf + (row0 + k) * columns);
            }
        }
        base += set.columns.count;
    }
    return base == m;
}

bool CMagFitProblem::RowFromBlock(double* row, int point, int n)
{
    if (point < m_rowBlockFirst || point >= m_rowBlockFirst + m_rowBlockCount) {
        m_rowBlockCount = 0;
        if (m_rowBlocksRefused || !TakePlainSets() || !ReserveBlock(m_rowBlock, n)) return false;
        int base = 0;
        for (const PlainSet& set : m_plainSets) {
            if (point < base + set.columns.count) {
                const int first = point - base;
                const int count = std::min(kBlockPoints, set.columns.count - first);
                if (!BlockRows(set, BlockOf(set, first, count), m_rowBlock.data(), n)) {
                    m_rowBlocksRefused = true;
                    return false;
                }
                m_rowBlockFirst = point;
                m_rowBlockCount = count;
                break;
            }
            base += set.columns.count;
        }
        if (m_rowBlockCount == 0) return false;
    }
    const double* from = m_rowBlock.data() + static_cast<std::size_t>(point - m_rowBlockFirst) * n;
    std::copy(from, from + n, row);
    return true;
}

int CMagFitProblem::GetJacobianRow(double* row, int point, int size)
{
    if (m_keepWalk && point >= 0 && TakeWalk()) {
        // Inside a nonlinear step the rows come in order: they are formed a block at a time,
        // until a parameter setter runs.
        const int n = m_walkNL + m_walkNN;
        if (size < n) return 0;
        if (RowFromBlock(row, point, n)) return 1;
    }
    if (m_keepWalk && m_walkValid && m_scratchRoom == m_walkNL + m_walkNN &&
        m_scratch.size() >= static_cast<std::size_t>(m_scratchRoom) + kScratchMargin &&
        m_scratchNonlinear.size() >= m_scratch.size()) {
        // The rows of a nonlinear step between two setters: the walk, its counts and centre
        // and the scratch row are those of the row before.
        const int n = m_scratchRoom;
        if (size < n) return 0;
        for (int i = 0; i < n; ++i) row[i] = 0.0;
        Point p;
        if (point < 0 || !TakePoint(point, &p)) return 0;
        DerivativeRows(p, m_walkCentre[0], m_walkCentre[1], m_walkCentre[2], row, 0, 1, n, 0, 1);
        return 1;
    }
    int nL = 0, nN = 0;
    if (!GetCounts(nullptr, &nL, &nN) || size < nL + nN) return 0;
    const int n = nL + nN;
    for (int i = 0; i < n; ++i) row[i] = 0.0;
    if (point < 0) return 0;
    return BuildJacobian(row, 1, n, 0, 1, true, true, point);
}

int CMagFitProblem::GetLinearDesign(double* A, double* observed, int columnMajor)
{
    int m = 0, nL = 0, nN = 0;
    if (!GetObservedValues(observed) || !GetCounts(&m, &nL, &nN)) return 0;
    // The linear columns of the blocks' rows, every entry written; else the point walk.
    if (BlockJacobian(A, m, nL + nN, nN, nL, columnMajor)) return 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(m) * nL; ++i) A[i] = 0.0;
    return BuildJacobian(A, m, nL, nN, columnMajor, true, false, -1);
}

// ---- parameters ----

int CMagFitProblem::GetParameters(double* buf, int size, int kind)
{
    int nL = 0, nN = 0;
    if (!GetCounts(nullptr, &nL, &nN) || size < nL + nN) return 0;
    objectList->ExchangeParameters(0, buf, size, 1, 0, kind);
    objectList->ExchangeParameters(0, buf, size, 0, 0, kind);
    return 1;
}

int CMagFitProblem::SetParameters(const double* buf, int size, int kind)
{
    m_walkValid = false;
    int nL = 0, nN = 0;
    if (!GetCounts(nullptr, &nL, &nN) || size < nL + nN) return 0;
    // The list only reads buf when it sets.
    double* values = const_cast<double*>(buf);
    objectList->ExchangeParameters(1, values, size, 1, 0, kind);
    objectList->ExchangeParameters(1, values, size, 0, 0, kind);
    return 1;
}

int CMagFitProblem::GetLinearParameters(double* buf, int size, int linearOnly, int kind)
{
    if (!objectList) return 0;
    return objectList->ExchangeParameters(0, buf, size, 0, linearOnly, kind);
}

int CMagFitProblem::SetLinearParameters(const double* buf, int size, int linearOnly, int kind)
{
    m_walkValid = false;
    if (!objectList) return 0;
    return objectList->ExchangeParameters(1, const_cast<double*>(buf), size, 0, linearOnly, kind);
}

int CMagFitProblem::GetNonlinearParameters(double* buf, int size, int kind)
{
    if (!objectList) return 0;
    return objectList->ExchangeParameters(0, buf, size, 1, 0, kind);
}

int CMagFitProblem::SetNonlinearParameters(const double* buf, int size, int kind)
{
    m_walkValid = false;
    if (!objectList) return 0;
    return objectList->ExchangeParameters(1, const_cast<double*>(buf), size, 1, 0, kind);
}

// ---- fit steps ----

int CMagFitProblem::FitLinear(LinearSolver solver, double* rms, int columnMajor,
                              const CLinearFitSettings* settings, int pass, int store)
{
    if (!dataCollection || !objectList || !solver) return 0;
    dataCollection->UpdateBounds();
    int nL = 0, nN = 0, m = 0;
    objectList->UpdateOffsets(&nL, &nN);
    if (nL <= 0) return 0;
    GetCounts(&m, &nL, &nN);

    // The design holds the linear block only: GetLinearDesign clears it and writes no other
    // column, so it is not cleared here as well.
    std::unique_ptr<double[]> A(new (std::nothrow) double[static_cast<std::size_t>(m) * nL]);
    std::vector<double> observed, fitted, x, errors;
    if (!A || !Reserve(observed, m) || !Reserve(fitted, m) || !Reserve(x, nL) ||
        !Reserve(errors, nL))
        return 0;
    if (!GetLinearDesign(A.get(), observed.data(), columnMajor)) return 0;
    if (!GetLinearParameters(x.data(), nL, 1, 0)) return 0;

    double localRms = 0.0;
    double* rmsOut = rms ? rms : &localRms;
    const int result = solver(m, nL, A.get(), observed.data(), x.data(), settings, fitted.data(),
                              rmsOut, &linearMaxAbs, errors.data(), pass);
    if (result != 0 && store != 0) {
        linearRms = *rmsOut;
        SetLinearParameters(x.data(), nL, 1, 0);
        SetLinearParameters(errors.data(), nL, 1, 1);
        dataCollection->SetComputedValues(fitted.data(), 0);
    }
    return result;
}

int CMagFitProblem::FitNonlinear(NonlinearRunner runner, CDNLS1Settings* settings, char* message,
                                 int store)
{
    if (!dataCollection || !objectList || !runner) return 0;
    dataCollection->UpdateBounds();
    int nL = 0, nN = 0, m = 0;
    objectList->UpdateOffsets(&nL, &nN);
    if (nL + nN <= 0) return 0;
    GetCounts(&m, &nL, &nN);
    const int n = nL + nN;

    std::vector<double> x, upper, lower, errors;
    if (!Reserve(x, n) || !Reserve(upper, n) || !Reserve(lower, n) || !Reserve(errors, n)) return 0;
    if (!GetParameters(x.data(), n, 0) || !GetParameters(upper.data(), n, 2) ||
        !GetParameters(lower.data(), n, 3))
        return 0;

    // While the runner works, only it changes the objects, and only through the setters here:
    // a list walk stays good until the next one.
    m_keepWalk = true;
    m_walkValid = false;
    double* model = runner(settings, this, m, n, x.data(), upper.data(), lower.data(),
                           &nonlinearRms, errors.data(), &nonlinearMaxAbs, message);
    m_keepWalk = false;
    m_walkValid = false;
    if (!model) return 0;
    SetParameters(x.data(), n, 0);
    if (store != 0) {
        SetParameters(errors.data(), n, 1);
        dataCollection->SetComputedValues(model, 0);
    }
    std::free(model);
    return 1;
}

int CMagFitProblem::StoreModel(int residual, int alsoObserved)
{
    if (!dataCollection || !objectList) return 0;
    // The model is evaluated about the collection's centre, which must be that of its sets now.
    dataCollection->UpdateBounds();
    int nL = 0, nN = 0, m = 0;
    objectList->UpdateOffsets(&nL, &nN);
    GetCounts(&m, &nL, &nN);
    if (m_modelBlock.size() < static_cast<std::size_t>(m)) {
        try {
            m_modelBlock.resize(m);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    ComputeModel(m_modelBlock.data(), m, residual);
    dataCollection->SetComputedValues(m_modelBlock.data(), alsoObserved);
    return 1;
}

void CMagFitProblem::PrintObjects(FILE* f)
{
    if (objectList) objectList->Print(f);
}
