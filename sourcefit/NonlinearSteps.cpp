#include "NonlinearSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "CDNLS1Settings.h"
#include "CMagData.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagObjectList.h"
#include "CMagSegments.h"
#include "ConsoleControl.h"
#include "NonlinearStep.h"
#include "NumberText.h"
#include "SourceModel.h"

namespace {

const int kModeAbsGradient = 4;

const double kDegrees = 57.29577951308232;

// A line shift whose standard error exceeds this share of the line's length is not determined by
// the data. Measured on generated surveys of 20 lines of 60 m with known shifts of up to 1 m and an
// anomaly under a few of them: of the shifts kept by a fiftieth, 7 in 109 ended more than 1 m off
// (by a tenth, 87 in 209, up to 10.7 m off); of those flagged, 99 in 119 were.
const double kUndeterminedShift = 0.02;

inline double Square(double v) { return v * v; }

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

FitEnd RunNonlinearSteps(CMagFitProblem& problem, CMagDataCollection* collection,
                         int derivativeOption, int evaluationLimit, FILE* messages,
                         CMagDipole* gradientPrefit, int* evaluations, StepRuns runs)
{
    int used = 0;
    // Why a planned run was left out, when one was.
    FitEnd skipped = FitEnd::Converged;
    CDNLS1Settings settings;
    settings.IOPT = derivativeOption;
    settings.MAXFEV = evaluationLimit;
    char message[kMessageSize] = "";
    const std::vector<CMagData*> shifted = SetsWithFreeShifts(collection);
    bool secondRun = runs != StepRuns::FirstOnly;
    if ((!shifted.empty() || gradientPrefit) && runs != StepRuns::SecondOnly) {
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
        used = std::max(settings.NFEV, 0);
        if (runs == StepRuns::FirstOnly) {
            skipped = ClassifyFitEnd(settings.INFO, g_StopFlag != 0);
        } else {
            if (evaluationLimit > 0) {
                const int left = evaluationLimit - used;
                if (left > 0) {
                    settings.MAXFEV = left;
                } else {
                    secondRun = false;
                    skipped = FitEnd::EvaluationLimit;
                }
            }
            if (g_StopFlag) {
                secondRun = false;
                skipped = FitEnd::Interrupted;
            }
        }
    }
    // A failed run leaves the values it started from; the results are written all the same.
    if (secondRun) {
        settings.NFEV = 0;
        problem.FitNonlinear(RunNonlinearFit, &settings, message, 1);
        used += std::max(settings.NFEV, 0);
    }
    if (evaluations) *evaluations = used;
    PrintText(messages, "%s\n", message);
    const FitEnd end = secondRun ? ClassifyFitEnd(settings.INFO, g_StopFlag != 0) : skipped;
    settings.FreeArrays();
    return end;
}

namespace {

// The recorded positions of every point of the collection.
std::vector<std::array<double, 3>> SensorPositions(CMagDataCollection* collection)
{
    std::vector<std::array<double, 3>> sensors;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        const int n = set->GetPointCount();
        for (int i = 0; i < n; ++i) {
            std::array<double, 3> p{};
            if (set->GetPosition(i, &p[0], &p[1], &p[2])) sensors.push_back(p);
        }
    }
    collection->RewindSets();
    return sensors;
}

// A pipe chain that ends where no pipe can be: a vertex at or above the shallowest sensor near
// it (the sensors within the horizontal distance of the nearest one plus the chain's mean segment
// length), or a chain that turns back on itself (two neighbouring segments more than 90 degrees
// apart: the vertices reverse their order along the chain).
void WarnImplausiblePipe(CMagSegments* pipe, const std::vector<std::array<double, 3>>& sensors,
                         FILE* messages)
{
    const int n = pipe->GetSegmentCount();
    std::vector<double> v(3 * n + 3);
    if (n <= 0 || pipe->GetVertices(v.data(), static_cast<int>(v.size())) != 1) return;
    const double* at = v.data();
    double chain = 0.0;
    for (int k = 0; k < n; ++k)
        chain += std::sqrt(Square(at[3 * k + 3] - at[3 * k]) + Square(at[3 * k + 4] - at[3 * k + 1]) +
                           Square(at[3 * k + 5] - at[3 * k + 2]));
    const double reach = chain / n;
    if (!sensors.empty()) {
        for (int k = 0; k <= n; ++k) {
            const double* p = at + 3 * k;
            double nearest = HUGE_VAL;
            for (const std::array<double, 3>& s : sensors)
                nearest = std::min(nearest, std::hypot(s[0] - p[0], s[1] - p[1]));
            double shallowest = HUGE_VAL, distance = 0.0;
            for (const std::array<double, 3>& s : sensors) {
                const double d = std::hypot(s[0] - p[0], s[1] - p[1]);
                if (d <= nearest + reach && s[2] < shallowest) {
                    shallowest = s[2];
                    distance = d;
                }
            }
            // Z is positive down.
            if (p[2] <= shallowest)
                PrintText(messages,
                          "Warning: pipe vertex %d at Z %.2lf m lies at or above the shallowest "
                          "sensor near it (Z %.2lf m, %.2lf m away)\n",
                          k, p[2], shallowest, distance);
        }
    }
    for (int k = 1; k < n; ++k) {
        double a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = at[3 * k + c] - at[3 * k - 3 + c];
            b[c] = at[3 * k + 3 + c] - at[3 * k + c];
        }
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        if (la == 0.0 || lb == 0.0) continue;
        const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
        if (cosine < 0.0)
            PrintText(messages,
                      "Warning: the pipe turns back at vertex %d (by %.0lf degrees): its vertices "
                      "reverse their order along the chain\n",
                      k, std::acos(std::max(-1.0, cosine)) * kDegrees);
    }
}

}  // namespace

void WarnImplausibleFit(CMagDataCollection* collection, CMagObjectList* list, FILE* messages)
{
    if (!collection) return;
    const Box box = SurveyBox(collection);
    if (!box.any) return;
    const double extent = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
    int shifted = 0, undetermined = 0;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        if (set->IsNonlinearFixed(0) && set->IsNonlinearFixed(1)) continue;
        ++shifted;
        char name[CMagObject::kObjectNameSize] = "";
        set->GetObjectName(name, static_cast<int>(sizeof name));
        const double shift = std::hypot(set->GetNonlinearEntry(0, ParamValue),
                                        set->GetNonlinearEntry(1, ParamValue));
        if (shift > extent)
            PrintText(messages,
                      "Warning: line %s is shifted by %.2lf m, more than the survey's extent of "
                      "%.2lf m\n",
                      name, shift, extent);
        // A shift is determined when its standard error is small beside the line itself.
        const double error = std::hypot(set->GetNonlinearEntry(0, ParamError),
                                        set->GetNonlinearEntry(1, ParamError));
        Box b;
        set->GetBounds(&b.xmin, &b.xmax, &b.ymin, &b.ymax, &b.zmin, &b.zmax);
        const double length = std::hypot(b.xmax - b.xmin, b.ymax - b.ymin);
        if (!(error <= kUndeterminedShift * length)) {
            ++undetermined;
            PrintText(messages,
                      "Warning: line %s: its shift of %.2lf m has a standard error of %.2lf m, "
                      "more than a fiftieth of the line's length of %.2lf m: the data do not "
                      "determine it\n",
                      name, shift, error, length);
        }
    }
    collection->RewindSets();
    if (undetermined > 0)
        PrintText(messages,
                  "Warning: %d of the %d fitted line shifts are not determined by the data\n",
                  undetermined, shifted);
    if (!list) return;
    std::vector<std::array<double, 3>> sensors;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        CMagObject* member = list->GetItem(i);
        if (CMagSegments* pipe = dynamic_cast<CMagSegments*>(member)) {
            if (sensors.empty()) sensors = SensorPositions(collection);
            WarnImplausiblePipe(pipe, sensors, messages);
            continue;
        }
        CMagDipole* dipole = dynamic_cast<CMagDipole*>(member);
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
