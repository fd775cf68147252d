#include "SourceModel.h"

#include <cmath>
#include <new>
#include <vector>

#include "CMagData.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagLinearBackground.h"
#include "CMagQuadraticBackground.h"
#include "NonlinearStep.h"

CMagDipole* CreateStartDipole(int induced, int fieldMode, double x, double y, double z)
{
    CMagDipole* dipole = new (std::nothrow) CMagDipole(induced);
    if (!dipole) return nullptr;
    if (fieldMode == 5) dipole->SetNonlinearDerivativeKind(DerivNumeric);
    const double position[3] = {x, y, z};
    dipole->SetNonlinearParams(position, 3, ParamValue);
    return dipole;
}

void ApplyZMoment(CMagObject* source, double value)
{
    if (!source) return;
    if (source->IsInducedOnly()) {
        // An induced source exchanges its free Jt values alone: each takes the value.
        const int count = source->GetLinearCount();
        if (count <= 0) return;
        const std::vector<double> jt(count, value);
        source->SetLinearParams(jt.data(), count, ParamValue);
        return;
    }
    const double vertical[3] = {0.0, 0.0, value};
    source->SetLinearParams(vertical, 3, ParamValue);
}

double ResidualRmsNow(CMagFitProblem& problem, bool withFreedom)
{
    int m = 0, nL = 0, nN = 0;
    if (!problem.GetCounts(&m, &nL, &nN) || m <= 0) return 0.0;
    std::vector<double> r;
    try {
        r.resize(m);
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
    if (!problem.ComputeModel(r.data(), m, 1)) return 0.0;
    return ComputeResidualRms(r.data(), m, withFreedom ? nL + nN : 0);
}

void ApplyFixes(CMagObject* source, const std::vector<SourceFitFix>& fixes)
{
    if (!source) return;
    for (const SourceFitFix& fix : fixes) {
        const double value = fix.value == kSourceFitFixCurrent
                                 ? source->GetNonlinearEntry(fix.parameter, ParamValue)
                                 : fix.value;
        source->SetNonlinearParam(fix.parameter, 1, value);
    }
}

CMagObject* CreateBackground(int order)
{
    CMagObject* background = nullptr;
    if (order == 0 || order == 1)
        background = new (std::nothrow) CMagLinearBackground();
    else if (order == 2)
        background = new (std::nothrow) CMagQuadraticBackground();
    if (!background) return nullptr;
    if (order == 0) {
        background->SetLinearParam(0, 1, 0.0);
        background->SetLinearParam(1, 1, 0.0);
    }
    // On a survey at one sensor depth a z slope cannot be told from the level.
    background->SetLinearParam(2, 1, 0.0);
    return background;
}

CMagData* NearestSet(CMagDataCollection* collection, double cx, double cy)
{
    if (!collection) return nullptr;
    CMagData* nearest = nullptr;
    double best = 1e38;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
        set->GetBounds(&xmin, &xmax, &ymin, &ymax, &zmin, &zmax);
        const double dx = 0.5 * (xmin + xmax) - cx;
        const double dy = 0.5 * (ymin + ymax) - cy;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) {
            best = distance;
            nearest = set;
        }
    }
    collection->RewindSets();
    return nearest;
}

void FreeLineShifts(CMagDataCollection* collection, CMagData* fixedSet)
{
    if (!collection || !fixedSet) return;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        if (set == fixedSet) continue;
        set->SetNonlinearParam(0, 0, 0.0);
        set->SetNonlinearParam(1, 0, 0.0);
    }
    collection->RewindSets();
}
