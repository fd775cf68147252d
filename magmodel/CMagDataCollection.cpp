/*
 * Keeps an ordered vector of data sets and answers point queries by walking it, turning a global
 * point number into a set and a local index by summing the point counts of the earlier sets. Add
 * and UpdateBounds maintain the cached point count, bounds and centre. The point walk
 * (RewindPoints, then NextPoint) and the set walk (RewindSets, then NextSet) use separate cursors.
 * Point counts are read when a set is added, so a set whose count changes later needs UpdateBounds
 * before GetPoint or SetComputedValues agree with it.
 */
#include "CMagDataCollection.h"

#include <cmath>
#include <limits>

#include "NumberText.h"

CMagDataCollection::CMagDataCollection() = default;

CMagDataCollection::~CMagDataCollection()
{
    // Each set's reference, taken in Add, is given back here.
    for (CMagData* set : m_sets) CMagObject::ReleaseObject(set);
    m_sets.clear();
}

int CMagDataCollection::GetCentre(double* x, double* y, double* z) const
{
    if (x) *x = m_cx;
    if (y) *y = m_cy;
    if (z) *z = m_cz;
    return 1;
}

int CMagDataCollection::RewindPoints()
{
    m_currentSet = 0;
    m_firstPoint = 0;
    // Each set keeps its own point cursor, and NextPoint relies on it.
    for (CMagData* set : m_sets)
        if (set) set->RewindPoints();
    return 1;
}

CMagData* CMagDataCollection::NextPoint(double* x, double* y, double* z, double* value, int* index,
                                        int* localIndex, double* context, int contextSize,
                                        int spare)
{
    // A null entry is skipped; a set that reports its end adds its count to m_firstPoint, so later
    // sets continue the global numbering.
    while (m_currentSet < m_sets.size()) {
        CMagData* set = m_sets[m_currentSet];
        if (set == nullptr) {
            ++m_currentSet;
            continue;
        }
        int local = 0;
        if (set->NextPoint(x, y, z, value, &local, context, contextSize, spare)) {
            if (localIndex) *localIndex = local;
            if (index) *index = local + m_firstPoint;
            return set;
        }
        m_firstPoint += set->GetPointCount();
        ++m_currentSet;
    }
    return nullptr;
}

CMagData* CMagDataCollection::GetPoint(int index, double* x, double* y, double* z, double* value,
                                       int* localIndex, double* context, int contextSize,
                                       int spare)
{
    // m_pointCount is the cached total, and null sets contribute no numbers. Example: counts 4, 0,
    // 6 and index 5 reach the third set with base 4 and local index 1.
    if (index < 0 || index >= m_pointCount) return nullptr;
    int base = 0;
    for (CMagData* set : m_sets) {
        if (set == nullptr) continue;
        const int n = set->GetPointCount();
        if (index < base + n) {
            const int local = index - base;
            if (localIndex) *localIndex = local;
            set->GetPoint(local, x, y, z, value, context, contextSize, spare);
            return set;
        }
        base += n;
    }
    return nullptr;
}

int CMagDataCollection::GetPointCount() const { return m_pointCount; }

int CMagDataCollection::SetComputedValues(const double* values, int alsoObserved)
{
    if (values == nullptr) return 0;
    int offset = 0;
    for (CMagData* set : m_sets) {
        if (set == nullptr) continue;
        // Example: counts 3 and 5 hand the first set values[0..2] and the second values[3..7], so
        // values must hold the total count.
        set->SetComputedValues(values + offset, alsoObserved);
        offset += set->GetPointCount();
    }
    return 1;
}

int CMagDataCollection::HasPoints() const { return m_pointCount > 0 ? 1 : 0; }

CMagData* CMagDataCollection::GetPosition(int index, double* x, double* y, double* z)
{
    double value;
    int local;
    // The value and local index go to throwaway variables, and no context is requested.
    return GetPoint(index, x, y, z, &value, &local, nullptr, 0, 0);
}

int CMagDataCollection::GetValueRange(int which, double* min, double* max) const
{
    if (min == nullptr || max == nullptr) return 0;
    const double unset = std::numeric_limits<double>::quiet_NaN();
    int k = 0;
    double lo = 0.0, hi = 0.0;
    for (CMagData* set : m_sets) {
        if (set == nullptr) continue;
        // NaN seeds reveal a set that answers 1 yet writes no range.
        double setMin = unset, setMax = unset;
        if (!set->GetValueRange(which, &setMin, &setMax)) continue;
        // A set whose column is empty answers 1 without a range: it has nothing to give.
        if (std::isnan(setMin) || std::isnan(setMax)) continue;
        // The first contributing set starts the range; later ones only widen it.
        if (k == 0) {
            lo = setMin;
            hi = setMax;
        } else {
            if (setMin < lo) lo = setMin;
            if (setMax >= hi) hi = setMax;
        }
        ++k;
    }
    if (k == 0) return 0;
    *min = lo;
    *max = hi;
    return 1;
}

void CMagDataCollection::MergeBounds(CMagData* set)
{
    double b[6];
    // A set without points (or without bounds) must not pull the bounds towards its zeros.
    if (!set->HasPoints() || !set->GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5])) return;
    // The first set with bounds copies them and later ones widen them. Example: x ranges [0, 10]
    // then [5, 20] give [0, 20] and a centre x of 10.
    if (!m_haveBounds) {
        m_xmin = b[0];
        m_xmax = b[1];
        m_ymin = b[2];
        m_ymax = b[3];
        m_zmin = b[4];
        m_zmax = b[5];
        m_haveBounds = true;
    } else {
        if (b[0] <= m_xmin) m_xmin = b[0];
        if (b[1] > m_xmax) m_xmax = b[1];
        if (b[2] <= m_ymin) m_ymin = b[2];
        if (b[3] > m_ymax) m_ymax = b[3];
        if (b[4] <= m_zmin) m_zmin = b[4];
        if (b[5] > m_zmax) m_zmax = b[5];
    }
    // The centre is refreshed after every merge.
    m_cx = (m_xmin + m_xmax) * 0.5;
    m_cy = (m_ymin + m_ymax) * 0.5;
    m_cz = (m_zmin + m_zmax) * 0.5;
}

int CMagDataCollection::Add(CMagData* set)
{
    if (set == nullptr) return 0;
    MergeBounds(set);
    m_sets.push_back(set);
    set->AddReference();
    m_pointCount += set->GetPointCount();
    return 1;
}

void CMagDataCollection::UpdateBounds()
{
    // Everything is reset first, including both walks, so a walk in progress starts again.
    m_xmin = m_xmax = m_ymin = m_ymax = m_zmin = m_zmax = 0.0;
    m_cx = m_cy = m_cz = 0.0;
    m_haveBounds = false;
    m_pointCount = 0;
    m_currentSet = 0;
    m_firstPoint = 0;
    m_setCursor = 0;
    for (CMagData* set : m_sets) {
        if (set == nullptr) continue;
        MergeBounds(set);
        m_pointCount += set->GetPointCount();
    }
}

CMagData* CMagDataCollection::NextSet()
{
    if (m_setCursor >= m_sets.size()) return nullptr;
    return m_sets[m_setCursor++];
}

void CMagDataCollection::RewindSets() { m_setCursor = 0; }

void CMagDataCollection::WriteTables(FILE* f)
{
    for (CMagData* set : m_sets) {
        if (set) set->WriteTable(f);
        // The blank lines follow every entry, null or not.
        PrintText(f, "\n\n");
    }
}
