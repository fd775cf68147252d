// CMagDataCollection: the data sets of one fit, presented as one numbered list of points.
// Global point numbers run through the sets in the order they were added: a point's number is
// the sum of the point counts of all earlier sets plus its index within its set. The collection
// keeps the overall bounds and their centre, relative to which the sources are evaluated. It
// shares its sets by reference count with the object list.
#ifndef MAGMODEL_CMAGDATACOLLECTION_H
#define MAGMODEL_CMAGDATACOLLECTION_H

#include <cstdio>
#include <vector>

#include "CMagData.h"

class CMagDataCollection {
public:
    CMagDataCollection();
    // Releases every set (deleting those no other holder keeps).
    virtual ~CMagDataCollection();

    CMagDataCollection(const CMagDataCollection&) = delete;
    CMagDataCollection& operator=(const CMagDataCollection&) = delete;

    virtual int GetCentre(double* x, double* y, double* z) const;
    // Starts the point walk at the first point of the first set (rewinding every set).
    virtual int RewindPoints();
    // The next point of the whole collection and the set that holds it; index gets the global
    // number, localIndex the index within the set. Null at the end.
    virtual CMagData* NextPoint(double* x, double* y, double* z, double* value, int* index,
                                int* localIndex, double* context, int contextSize, int spare);
    // Point number index and its set; null when index < 0 or index >= the point count.
    virtual CMagData* GetPoint(int index, double* x, double* y, double* z, double* value,
                               int* localIndex, double* context, int contextSize, int spare);
    virtual int GetPointCount() const;
    // Hands each set its share of values (point-count entries in global order).
    virtual int SetComputedValues(const double* values, int alsoObserved);
    virtual int HasPoints() const;
    virtual CMagData* GetPosition(int index, double* x, double* y, double* z);
    // Smallest and largest observed (which 0) or computed (otherwise) value over all sets; sets
    // without such values are passed over. 0 and min, max unchanged when no set has any.
    virtual int GetValueRange(int which, double* min, double* max) const;

    // Merges the set's bounds (a set without points leaves them alone), appends it, takes a
    // reference and adds its point count. 0 for a null set, else 1.
    int Add(CMagData* set);
    // Recomputes bounds, centre and point count from all sets and puts every cursor at 0.
    void UpdateBounds();
    // The set at the set cursor, then the cursor advances; null past the end.
    CMagData* NextSet();
    void RewindSets();
    int GetSetCount() const { return static_cast<int>(m_sets.size()); }
    // Set number i in the order of adding (possibly null), without moving the set cursor.
    CMagData* GetSet(int i) const { return m_sets[i]; }
    // Every set's table, each followed by "\n\n".
    void WriteTables(FILE* f);

private:
    double m_xmin = 0.0, m_xmax = 0.0, m_ymin = 0.0, m_ymax = 0.0, m_zmin = 0.0, m_zmax = 0.0;
    double m_cx = 0.0, m_cy = 0.0, m_cz = 0.0;
    bool m_haveBounds = false;  // whether any set has given bounds yet
    std::vector<CMagData*> m_sets;
    int m_pointCount = 0;
    std::size_t m_currentSet = 0;
    int m_firstPoint = 0;  // global number of the current set's first point
    std::size_t m_setCursor = 0;

    void MergeBounds(CMagData* set);
};

#endif
