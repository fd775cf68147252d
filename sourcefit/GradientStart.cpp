#include "GradientStart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "CLinearFitSettings.h"
#include "CMagDipole.h"
#include "CMagData.h"
#include "CMagDataCollection.h"
#include "CMagFitProblem.h"
#include "CMagObjectList.h"
#include "ConsoleControl.h"
#include "NonlinearSteps.h"
#include "NumberText.h"
#include "SolveLinearSvd.h"
#include "SourceModel.h"

bool NeedsGradientStart(int fieldMode) { return fieldMode == 4 || fieldMode == 5; }

int FitGradientStart(CMagFitProblem& problem, CMagDipole* dipole, double* rms)
{
    if (!dipole || dipole->IsLinearFixed(0)) return 0;
    const bool induced = dipole->IsInducedOnly() != 0;
    if (!induced && (dipole->IsLinearFixed(1) || dipole->IsLinearFixed(2))) return 0;

    // With Jt = 1 the derivative of either mode with respect to Jt is the value of a unit moment
    // along the field, so the linear step below fits the model itself, not a linearisation.
    dipole->SetInducedOnly(1);
    dipole->SetLinearParam(0, 0, 1.0);
    CLinearFitSettings settings;
    double linearRms = 0.0;
    const int solved = problem.FitLinear(SolveLinearSvd, &linearRms, 1, &settings, 0, 1);
    double jt[1] = {1.0}, jtError[1] = {0.0};
    dipole->GetLinearParams(jt, 1, ParamValue);
    dipole->GetLinearParams(jtError, 1, ParamError);
    if (!induced) dipole->SetInducedOnly(0);
    if (!solved) return 0;

    // A negative size gives the same values as its positive: keep the positive one.
    const double size = std::fabs(jt[0]);
    if (induced) {
        const double value[1] = {size};
        dipole->SetLinearParams(value, 1, ParamValue);
    } else {
        double f[3] = {0.0, 0.0, 0.0};
        problem.GetFieldDirection(&f[0], &f[1], &f[2], nullptr);
        // The moment entries come in the field vector's order (along y first), as f does.
        double moment[3], errors[3];
        for (int k = 0; k < 3; ++k) {
            moment[k] = size * f[k];
            errors[k] = jtError[0] * std::fabs(f[k]);
        }
        dipole->SetLinearParams(moment, 3, ParamValue);
        dipole->SetLinearParams(errors, 3, ParamError);
    }
    problem.StoreModel(0, 0);
    if (rms) *rms = ResidualRmsNow(problem, false);
    return 1;
}

namespace {

// A further start's misfit must be lower by this share to replace the kept fit: equal minima
// keep the first start's figures.
const double kBetterShare = 1e-6;

// Ends that are apart by more than their errors count as ambiguous when their misfits differ
// by less than this share.
const double kSameMisfitShare = 0.1;


// Every free parameter of the fit (values and errors) with the misfit figures.
struct FitState {
    std::vector<double> values, errors;
    double rms = -1.0, maxAbs = -1.0;
};

FitState Capture(CMagFitProblem& problem)
{
    FitState s;
    int nL = 0, nN = 0;
    problem.objectList->UpdateOffsets(&nL, &nN);
    s.values.assign(nL + nN, 0.0);
    s.errors.assign(nL + nN, 0.0);
    problem.GetParameters(s.values.data(), nL + nN, ParamValue);
    problem.GetParameters(s.errors.data(), nL + nN, ParamError);
    s.rms = problem.nonlinearRms;
    s.maxAbs = problem.nonlinearMaxAbs;
    return s;
}

void Restore(CMagFitProblem& problem, const FitState& s)
{
    int nL = 0, nN = 0;
    problem.objectList->UpdateOffsets(&nL, &nN);
    if (static_cast<std::size_t>(nL + nN) != s.values.size()) return;
    problem.SetParameters(s.values.data(), nL + nN, ParamValue);
    problem.SetParameters(s.errors.data(), nL + nN, ParamError);
    problem.nonlinearRms = s.rms;
    problem.nonlinearMaxAbs = s.maxAbs;
    problem.StoreModel(0, 0);
}

struct Start {
    double at[3];
    // The start moment's direction along x, y, z; all 0 for the Earth field's.
    double direction[3];
};

// The start moment directions of the further starts: an absolute gradient does not tell m from
// -m, so one hemisphere serves; the false minima lie mostly in the moment's direction.
const double kDirections[][3] = {
    {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

// A further start: its depth below the shallowest sensor as a share of the survey's larger side,
// and its moment direction as an index into kDirections.
struct StartShape {
    double depthShare;
    std::size_t direction;
};

// Mode 4: three depths with every direction.
const StartShape kAbsoluteStarts[] = {{0.05, 0}, {0.05, 1}, {0.05, 2}, {0.05, 3},
                                      {0.1, 0},  {0.1, 1},  {0.1, 2},  {0.1, 3},
                                      {0.2, 0},  {0.2, 1},  {0.2, 2},  {0.2, 3}};

// Mode 5, whose further starts cost a first run each: the shallow depth with the moment along x,
// y and z and the middle depth along y found every random source the twelve found, with the
// starts at the kept fit below, which catch the false minima over shallow sources.
const StartShape kFiniteStarts[] = {{0.05, 1}, {0.05, 2}, {0.05, 3}, {0.1, 2}};

// The survey's figures the starts are set by: the larger side of its box (0 without points) and
// the depth of its shallowest sensor.
struct SurveyScale {
    double side = 0.0;
    double shallowest = 0.0;
};

// Where the further starts lie: under the point of the largest observed value, at depths below
// the shallowest sensor spread over the larger side of the survey's box.
std::vector<Start> FurtherStarts(CMagDataCollection* collection, int fieldMode,
                                 SurveyScale* scale)
{
    *scale = SurveyScale();
    std::vector<Start> starts;
    bool any = false;
    double best = 0.0, px = 0.0, py = 0.0;
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0;
    collection->RewindSets();
    while (CMagData* set = collection->NextSet()) {
        const int n = set->GetPointCount();
        for (int i = 0; i < n; ++i) {
            double x = 0.0, y = 0.0, z = 0.0, v = 0.0;
            if (!set->GetPoint(i, &x, &y, &z, &v, nullptr, 0, 0)) continue;
            if (!any) {
                xmin = xmax = x;
                ymin = ymax = y;
                zmin = z;
            }
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
            zmin = std::min(zmin, z);
            if (!any || v > best) {
                best = v;
                px = x;
                py = y;
            }
            any = true;
        }
    }
    collection->RewindSets();
    if (!any) return starts;
    scale->side = std::max(xmax - xmin, ymax - ymin);
    scale->shallowest = zmin;
    if (!(scale->side > 0.0)) return starts;
    auto add = [&](const StartShape& shape) {
        const double* u = kDirections[shape.direction];
        starts.push_back({{px, py, zmin + shape.depthShare * scale->side}, {u[0], u[1], u[2]}});
    };
    if (fieldMode == 5)
        for (const StartShape& shape : kFiniteStarts) add(shape);
    else
        for (const StartShape& shape : kAbsoluteStarts) add(shape);
    return starts;
}

struct StartEnd {
    double start[3];
    double position[3], errors[3];
    double fit;
    FitEnd end;
    FitState state;
};

// Whether the dipole's moment may take any direction: not induced, free in every component.
bool MomentTurns(CMagDipole* dipole)
{
    if (dipole->IsInducedOnly()) return false;
    for (int c = 0; c < 3; ++c)
        if (dipole->IsLinearFixed(c) != 0) return false;
    return true;
}

// A moment of the start's size along direction u (x, y, z), when u is not 0 and the moment turns.
void TurnMoment(CMagDipole* dipole, const double u[3])
{
    if (u[0] == 0.0 && u[1] == 0.0 && u[2] == 0.0) return;
    if (!MomentTurns(dipole)) return;
    double m[3] = {0.0, 0.0, 0.0};
    dipole->GetLinearParams(m, 3, ParamValue);
    const double size = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // The dipole's moment comes with its y component first.
    const double turned[3] = {size * u[1], size * u[0], size * u[2]};
    dipole->SetLinearParams(turned, 3, ParamValue);
}

void PlaceDipole(CMagDipole* dipole, const double at[3])
{
    // Fixed coordinates keep their values.
    for (int c = 0; c < 3; ++c)
        if (dipole->IsNonlinearFixed(c) == 0) dipole->SetNonlinearParam(c, 0, at[c]);
}

// Where a start's absolute-gradient first run ended: the dipole's position and moment.
struct FirstRunEnd {
    double position[3];
    double moment[3];
    // The start end that the data's own mode reached from there.
    std::size_t end;
};

FirstRunEnd TakeFirstRunEnd(CMagDipole* dipole, std::size_t end)
{
    FirstRunEnd f;
    for (int c = 0; c < 3; ++c) f.position[c] = dipole->GetNonlinearEntry(c, ParamValue);
    dipole->GetLinearParams(f.moment, 3, ParamValue);
    f.end = end;
    return f;
}

// Two first-run ends count as one when their positions lie within this share of the survey's
// side of each other and their moments (up to sign, which the values do not tell) differ by less
// than kSameMomentShare of their size. Ends of one minimum agree far closer once converged (a
// run that comes that near goes on to it); ends of two minima lie decimetres to metres apart.
const double kSamePositionShare = 1e-3;
const double kSameMomentShare = 1e-2;

bool SameFirstRunEnd(const FirstRunEnd& a, const FirstRunEnd& b, double side)
{
    double d2 = 0.0, plus2 = 0.0, minus2 = 0.0, size2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        d2 += (a.position[c] - b.position[c]) * (a.position[c] - b.position[c]);
        plus2 += (a.moment[c] + b.moment[c]) * (a.moment[c] + b.moment[c]);
        minus2 += (a.moment[c] - b.moment[c]) * (a.moment[c] - b.moment[c]);
        size2 += a.moment[c] * a.moment[c];
    }
    const double position = kSamePositionShare * side;
    return d2 <= position * position &&
           std::min(plus2, minus2) <= kSameMomentShare * kSameMomentShare * size2;
}

// The first-run ends found so far, watched by the iteration reports of a further start's first
// run: a run that comes as near to one of them is stopped, since it would end there. The
// callback has no room for a context of its own; the program fits one search at a time.
struct EndWatch {
    CMagDipole* dipole = nullptr;
    const std::vector<FirstRunEnd>* known = nullptr;
    double side = 0.0;
    // The known end the run came to, when it did.
    const FirstRunEnd* reached = nullptr;
};
EndWatch* g_endWatch = nullptr;

// Sets the watched search for as long as it lives.
struct WatchScope {
    explicit WatchScope(EndWatch* watch) { g_endWatch = watch; }
    ~WatchScope() { g_endWatch = nullptr; }
    WatchScope(const WatchScope&) = delete;
    WatchScope& operator=(const WatchScope&) = delete;
};

// Iteration reports of the further starts: none written, Ctrl-C still heard.
int WatchingIteration(CFitProblem*, int, double)
{
    if (g_StopFlag) return g_StopFlag;
    EndWatch* watch = g_endWatch;
    if (!watch || !watch->known) return 0;
    const FirstRunEnd now = TakeFirstRunEnd(watch->dipole, 0);
    for (const FirstRunEnd& end : *watch->known)
        if (SameFirstRunEnd(end, now, watch->side)) {
            watch->reached = &end;
            return 1;
        }
    return 0;
}

// A fit whose depth below the shallowest sensor is less than this many separations gets the
// further starts in the data's own mode: the absolute gradient is the central difference's
// limit, off by a share of about (h/r)^2, so far from the source the two have their minima alike,
// near it (at depths of 1 to 1.4 separations) not.
const double kShallowSeparations = 2.5;

}  // namespace

FitEnd FitFromGradientStarts(CMagFitProblem& problem, CMagDataCollection* collection,
                             CMagDipole* dipole, const GradientStartPlan& plan, FILE* messages,
                             double* linearRms)
{
    const FitState initial = Capture(problem);
    std::vector<Start> starts = {{{plan.first[0], plan.first[1], plan.first[2]}, {0.0, 0.0, 0.0}}};
    SurveyScale scale;
    for (const Start& s : FurtherStarts(collection, plan.fieldMode, &scale)) starts.push_back(s);
    IterationCallback callback = problem.GetIterationCallback();
    CMagDipole* prefit = plan.fieldMode == 5 ? dipole : nullptr;

    std::vector<StartEnd> ends;
    // The ends found so far: in mode 5 the further starts' first-run ends from which the data's
    // own mode ran, in mode 4 the starts' converged ends.
    std::vector<FirstRunEnd> firstRuns;
    EndWatch watch;
    watch.dipole = dipole;
    watch.known = &firstRuns;
    watch.side = scale.side;
    WatchScope watching(&watch);
    int left = plan.evaluationLimit;
    std::size_t kept = 0;
    auto limitLeft = [&]() { return plan.evaluationLimit > 0 ? left : plan.evaluationLimit; };
    // Ctrl-C or a used-up limit end the search with what the starts so far found.
    auto mayGoOn = [&]() { return !g_StopFlag && !(plan.evaluationLimit > 0 && left <= 0); };
    auto record = [&](const double start[3], FitEnd end) {
        StartEnd e;
        for (int c = 0; c < 3; ++c) {
            e.start[c] = start[c];
            e.position[c] = dipole->GetNonlinearEntry(c, ParamValue);
            e.errors[c] = dipole->GetNonlinearEntry(c, ParamError);
        }
        e.fit = problem.nonlinearRms >= 0.0 ? problem.nonlinearRms : ResidualRmsNow(problem, true);
        e.end = end;
        e.state = Capture(problem);
        e.state.rms = e.fit;
        ends.push_back(e);
        if (ends.size() > 1 && e.fit < (1.0 - kBetterShare) * ends[kept].fit) kept = ends.size() - 1;
    };
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (k > 0) {
            if (!mayGoOn()) break;
            Restore(problem, initial);
            PlaceDipole(dipole, starts[k].at);
            problem.SetIterationCallback(WatchingIteration);
        }
        double rms = 0.0;
        if (!FitGradientStart(problem, dipole, &rms)) {
            problem.objectList->UpdateOffsets(nullptr, nullptr);
            problem.StoreModel(0, 0);
            rms = ResidualRmsNow(problem, false);
        } else {
            TurnMoment(dipole, starts[k].direction);
        }
        if (k == 0) {
            if (linearRms) *linearRms = rms;
            PrintText(messages, "Linear fit %lf\n", rms);
        }
        int used = 0;
        if (k == 0 || !prefit) {
            // Mode 4: a further start's run that comes near an end found before stops there.
            watch.reached = nullptr;
            const FitEnd end = RunNonlinearSteps(problem, collection, plan.derivativeOption,
                                                 limitLeft(), k == 0 ? messages : nullptr, prefit,
                                                 &used);
            left -= used;
            if (watch.reached) {
                StartEnd e = ends[watch.reached->end];
                for (int c = 0; c < 3; ++c) e.start[c] = starts[k].at[c];
                ends.push_back(e);
                continue;
            }
            if (!prefit && end == FitEnd::Converged)
                firstRuns.push_back(TakeFirstRunEnd(dipole, ends.size()));
            record(starts[k].at, end);
            continue;
        }
        // Most further starts' absolute-gradient runs end where an earlier one did, and the fit
        // of the data's own mode, the costly run, would end there too: it runs once for each
        // first-run end, and a first run that comes near a known end stops there.
        watch.reached = nullptr;
        FitEnd end = RunNonlinearSteps(problem, collection, plan.derivativeOption, limitLeft(),
                                       nullptr, prefit, &used, StepRuns::FirstOnly);
        left -= used;
        const FirstRunEnd first = TakeFirstRunEnd(dipole, ends.size());
        const FirstRunEnd* same = watch.reached;
        for (const FirstRunEnd& f : firstRuns)
            if (!same && SameFirstRunEnd(f, first, scale.side)) same = &f;
        if (same) {
            StartEnd e = ends[same->end];
            for (int c = 0; c < 3; ++c) e.start[c] = starts[k].at[c];
            ends.push_back(e);
            continue;
        }
        if (end == FitEnd::Converged && mayGoOn()) {
            end = RunNonlinearSteps(problem, collection, plan.derivativeOption, limitLeft(),
                                    nullptr, prefit, &used, StepRuns::SecondOnly);
            left -= used;
            firstRuns.push_back(first);
        }
        record(starts[k].at, end);
    }
    // In mode 5 the absolute-gradient first run sets the moment's direction where the absolute
    // gradient has its minimum; over a source as shallow as about the separation that can be a
    // false minimum of the data's own mode. Starts at the kept fit's position with the moment
    // along each start direction, fitted in the data's mode alone, find the true one.
    if (prefit && scale.side > 0.0 && !ends.empty() &&
        ends[kept].position[2] - scale.shallowest < kShallowSeparations * plan.separation) {
        const std::size_t from = kept;
        // A moment that cannot turn gets one start, along the Earth's field.
        const std::size_t directions = MomentTurns(dipole) ? std::size(kDirections) : 1;
        for (std::size_t d = 0; d < directions; ++d) {
            if (!mayGoOn()) break;
            Restore(problem, ends[from].state);
            if (FitGradientStart(problem, dipole, nullptr)) TurnMoment(dipole, kDirections[d]);
            int used = 0;
            const FitEnd end = RunNonlinearSteps(problem, collection, plan.derivativeOption,
                                                 limitLeft(), nullptr, prefit, &used,
                                                 StepRuns::SecondOnly);
            left -= used;
            record(ends[from].position, end);
        }
    }
    problem.SetIterationCallback(callback);
    if (ends.size() > 1) {
        for (std::size_t k = 0; k < ends.size(); ++k)
            PrintText(messages,
                      "Start %d from X %.2lf Y %.2lf Z %.2lf: ended at X %.2lf Y %.2lf Z %.2lf, "
                      "FIT %lf\n",
                      static_cast<int>(k + 1), ends[k].start[0], ends[k].start[1],
                      ends[k].start[2], ends[k].position[0], ends[k].position[1],
                      ends[k].position[2], ends[k].fit);
        PrintText(messages, "Kept the fit from start %d of %d (the lowest FIT)\n",
                  static_cast<int>(kept + 1), static_cast<int>(ends.size()));
    }
    const StartEnd& best = ends[kept];
    if (kept + 1 != ends.size()) Restore(problem, best.state);
    for (std::size_t k = 0; k < ends.size(); ++k) {
        if (k == kept) continue;
        double d2 = 0.0, e2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            d2 += (ends[k].position[c] - best.position[c]) * (ends[k].position[c] - best.position[c]);
            e2 += ends[k].errors[c] * ends[k].errors[c] + best.errors[c] * best.errors[c];
        }
        if (std::sqrt(d2) > std::sqrt(e2) && ends[k].fit <= (1.0 + kSameMisfitShare) * best.fit)
            PrintText(messages,
                      "Warning: start %d ended %.2lf m from the kept fit, more than their errors "
                      "(%.2lf m), at a misfit as low (FIT %lf against %lf): the data do not tell "
                      "the two apart\n",
                      static_cast<int>(k + 1), std::sqrt(d2), std::sqrt(e2), ends[k].fit,
                      best.fit);
    }
    return best.end;
}
