#include "FixedCentreCollection.h"

FixedCentreCollection::FixedCentreCollection(double cx, double cy, double cz)
    : m_fixedX(cx), m_fixedY(cy), m_fixedZ(cz)
{
}

int FixedCentreCollection::GetCentre(double* x, double* y, double* z) const
{
    if (x) *x = m_fixedX;
    if (y) *y = m_fixedY;
    if (z) *z = m_fixedZ;
    return 1;
}
