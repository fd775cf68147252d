// A data collection whose points are evaluated about a centre its owner gives instead of the
// centre of its own bounds. The model of another collection with that centre is then reproduced
// at the same positions exactly, backgrounds included (their polynomials run in coordinates
// relative to the centre).
#ifndef SOURCEFIT_FIXEDCENTRECOLLECTION_H
#define SOURCEFIT_FIXEDCENTRECOLLECTION_H

#include "CMagDataCollection.h"

class FixedCentreCollection : public CMagDataCollection {
public:
    FixedCentreCollection(double cx, double cy, double cz);

    // The given centre, whatever the sets' bounds.
    int GetCentre(double* x, double* y, double* z) const override;

private:
    double m_fixedX, m_fixedY, m_fixedZ;
};

#endif
