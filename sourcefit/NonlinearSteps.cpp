#include "NonlinearSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CDNLS1Settings.h"
#include "CMagData.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagObjectList.h"
#include "ConsoleControl.h"
#include "NonlinearStep.h"
#include "NumberText.h"
#include "SourceModel.h"

namespace {

const int kModeAbsGradient = 4;

// Room for the solver's result text.
const int kMessageSize = 1024;

// The along-line (0) and across-line (1) shifts of a data set.
const int kShiftParameters[2] = {0, 1};

// The data sets with a free shift.
std::vector<CMagData*> SetsWithFreeShifts(CMagDataCollection* collection)
{
    std::vector<CMagData*> sets;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet())
        for (int k : kShiftParameters)
            if (!set->IsNonlinearFixed(k)) {
                sets.push_back(set);
                break;
            }
    collection->RewindSets();
    return sets;
}

void HoldShifts(const std::vector<CMagData*>& sets, int held)
{
    for (CMagData* set : sets)
        for (int k : kShiftParameters)
            set->SetNonlinearParam(k, held, set->GetNonlinearEntry(k, ParamValue));
}

struct Box {
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
    bool any = false;
};

// The box around the points of all sets, as recorded.
Box SurveyBox(CMagDataCollection* collection)
{
    Box box;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        if (!set->HasPoints()) continue;
        Box b;
        set->GetBounds(&b.xmin, &b.xmax, &b.ymin, &b.ymax, &b.zmin, &b.zmax);
        if (!box.any) {
            box = b;
            box.any = true;
            continue;
        }
        box.xmin = std::min(box.xmin, b.xmin);
        box.xmax = std::max(box.xmax, b.xmax);
        box.ymin = std::min(box.ymin, b.ymin);
        box.ymax = std::max(box.ymax, b.ymax);
        box.zmin = std::min(box.zmin, b.zmin);
        box.zmax = std::max(box.zmax, b.zmax);
    }
    collection->RewindSets();
    return box;
}

}  // namespace

std::vector<int> SetFieldModes(CMagDataCollection* collection, const std::vector<int>* modes,
                               int mode)
{
    std::vector<int> before;
    collection->RewindSets();
    std::size_t k = 0;
    while (CMagData* set = collection->NextSet()) {
        before.push_back(set->GetFieldMode());
        set->SetFieldMode(modes && k < modes->size() ? (*modes)[k] : mode);
        ++k;
    }
    collection->RewindSets();
    return before;
}

void RunNonlinearSteps(CMagFitProblem& problem, CMagDataCollection* collection,
                       int derivativeOption, int evaluationLimit, FILE* messages,
                       CMagDipole* gradientPrefit)
{
    CDNLS1Settings settings;
    settings.IOPT = derivativeOption;
    settings.MAXFEV = evaluationLimit;
    char message[kMessageSize] = "";
    const std::vector<CMagData*> shifted = SetsWithFreeShifts(collection);
    bool secondRun = true;
    if (!shifted.empty() || gradientPrefit) {
        HoldShifts(shifted, 1);
        std::vector<int> modes;
        int derivativeKind = 0;
        if (gradientPrefit) {
            // The absolute gradient is the limit of the absolute finite gradient for a small
            // separation, and it has analytic derivatives.
            modes = SetFieldModes(collection, nullptr, kModeAbsGradient);
            derivativeKind = gradientPrefit->GetNonlinearDerivativeKind();
            gradientPrefit->SetNonlinearDerivativeKind(DerivAnalytic);
        }
        problem.FitNonlinear(RunNonlinearFit, &settings, message, 1);
        if (gradientPrefit) {
            SetFieldModes(collection, &modes, 0);
            gradientPrefit->SetNonlinearDerivativeKind(derivativeKind);
            settings.IOPT = derivativeOption;
            problem.StoreModel(0, 0);
            // Its misfit was measured as absolute gradients; should no run follow, FIT must
            // still measure the data's own mode.
            problem.nonlinearRms = ResidualRmsNow(problem, true);
        }
        HoldShifts(shifted, 0);
        if (g_StopFlag) secondRun = false;
        if (evaluationLimit > 0) {
            const int left = evaluationLimit - std::max(settings.NFEV, 0);
            if (left > 0)
                settings.MAXFEV = left;
            else
                secondRun = false;
        }
    }
    // A failed run leaves the values it started from; the results are written all the same.
    if (secondRun) problem.FitNonlinear(RunNonlinearFit, &settings, message, 1);
    PrintText(messages, "%s\n", message);
    settings.FreeArrays();
}

void WarnImplausibleFit(CMagDataCollection* collection, CMagObjectList* list, FILE* messages)
{
    if (!collection) return;
    const Box box = SurveyBox(collection);
    if (!box.any) return;
    const double extent = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        if (set->IsNonlinearFixed(0) && set->IsNonlinearFixed(1)) continue;
        const double shift = std::hypot(set->GetNonlinearEntry(0, ParamValue),
                                        set->GetNonlinearEntry(1, ParamValue));
        if (shift > extent) {
            char name[CMagObject::kObjectNameSize] = "";
            set->GetObjectName(name, static_cast<int>(sizeof name));
            PrintText(messages,
                      "Warning: line %s is shifted by %.2lf m, more than the survey's extent of "
                      "%.2lf m\n",
                      name, shift, extent);
        }
    }
    collection->RewindSets();
    if (!list) return;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        CMagDipole* dipole = dynamic_cast<CMagDipole*>(list->GetItem(i));
        if (!dipole) continue;
        const double z = dipole->GetNonlinearEntry(2, ParamValue);
        // Z is positive down: a source above the shallowest sensor cannot be buried.
        if (z < box.zmin)
            PrintText(messages,
                      "Warning: the fitted dipole at Z %.2lf m lies above the sensors (the "
                      "shallowest at Z %.2lf m)\n",
                      z, box.zmin);
    }
}
