#include "ArrayFitSequence.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ArraySurveyTable.h"
#include "CDNLS1Settings.h"
#include "CLinearFitSettings.h"
#include "CMagArray.h"
#include "CMagArrayChannel.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagLinearBackground.h"
#include "CMagMonopole.h"
#include "CMagObjectList.h"
#include "CMagQuadraticBackground.h"
#include "CTargetCatalog.h"
#include "ConsoleControl.h"
#include "FitEnd.h"
#include "NonlinearStep.h"
#include "NumberText.h"
#include "SolveLinearSvd.h"

namespace {

// Room for the solver's result text (it needs 256), cleared before the step.
const int kMessageSize = 1024;

// Indexes of the background's linear parameters A, B, C (x, y and z coefficients).
const int kBackgroundC = 2;

// The DNLS1 result codes after which the fit describes no target: its input was refused (0), or
// it reached its evaluation limit or was stopped by Ctrl-C (5).
bool IsTarget(int info) { return info != 0 && info != 5; }

// RMS and largest absolute residual at the parameters as they stand. The RMS divides by m, or by
// the degrees of freedom m - n when withFreedom is set (ComputeResidualRms). Both 0 when there is
// nothing to measure.
void ResidualMeasures(CMagFitProblem& problem, bool withFreedom, double* rms, double* maxAbs)
{
    *rms = 0.0;
    *maxAbs = 0.0;
    int m = 0, nL = 0, nN = 0;
    if (!problem.GetCounts(&m, &nL, &nN) || m <= 0) return;
    std::vector<double> r;
    try {
        r.resize(m);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!problem.ComputeModel(r.data(), m, 1)) return;
    *rms = ComputeResidualRms(r.data(), m, withFreedom ? nL + nN : 0);
    for (double v : r)
        if (std::fabs(v) > *maxAbs) *maxAbs = std::fabs(v);
}

void SetSourceMoment(CMagObject* source, bool monopole, bool induced, int fixed)
{
    // The monopole has only its amplitude; an induced dipole fits only Jt, its other two entries
    // have no role and stay fixed at 0.
    const int count = monopole ? 1 : 3;
    for (int i = 0; i < count; ++i)
        source->SetLinearParam(i, (i > 0 && induced) ? 1 : fixed, 0.0);
}

// The span of the model of source and channel levels alone (background set to 0); 0 when the
// buffer cannot be had.
double AnomalyAmplitude(CMagFitProblem& problem, CMagObject* background, int points)
{
    for (int i = 0; i < background->GetTotalLinearCount(); ++i)
        background->SetLinearParam(i, 1, 0.0);
    std::vector<double> model;
    try {
        model.resize(points);
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
    if (points <= 0 || !problem.ComputeModel(model.data(), points, 0)) return 0.0;
    double lo = model[0], hi = model[0];
    for (double v : model) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    return std::fabs(hi - lo);
}

}  // namespace

double FitRatio(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

int RunArrayFit(const ArrayFitOptions& options, FILE* in, FILE* out, FILE* messages,
                const std::function<void()>& waitForKey)
{
    // Declared first, so that the array outlives the views that the collection and the list hold;
    // the list releases its members before the collection does.
    std::unique_ptr<CMagArray> array(new (std::nothrow) CMagArray);
    if (!array) {
        PrintText(messages, "Can not create pMagArray. Stop.\n");
        return 0;
    }
    array->SetChannelCount(options.channels);
    CMagDataCollection collection;
    CMagObjectList list;

    const bool monopole = options.monopole != 0;
    CMagObject* source = nullptr;
    if (monopole)
        source = new (std::nothrow) CMagMonopole;
    else
        source = new (std::nothrow) CMagDipole(options.induced);
    if (!source) {
        PrintText(messages, "Can not create pDipole. Stop.\n");
        return 0;
    }
    list.Add(source);
    CMagObject* background = nullptr;
    if (options.backgroundOrder == 2)
        background = new (std::nothrow) CMagQuadraticBackground;
    else
        background = new (std::nothrow) CMagLinearBackground;
    if (!background) {
        PrintText(messages, "Can not create pBackground. Stop.\n");
        return 0;
    }
    if (options.backgroundOrder == 0)
        for (int i = 0; i < 3; ++i) background->SetLinearParam(i, 1, 0.0);
    list.Add(background);

    ArrayTableSummary table;
    const int lineWord = options.channels * (options.skipTsynt ? 6 : 5) + 1;  // LINE's place, from 1
    if (ReadArraySurveyTable(in, options, array.get(), &table, messages) != ArrayTableRead) {
        PrintText(messages, "Line %d has %d words; -Ch %d%s needs %d (%s per channel, then the line name)\n",
                  table.shortLine, table.shortWords, options.channels, options.skipTsynt ? " -SkipTsynt" : "",
                  lineWord, options.skipTsynt ? "X Y Z ALT T Tsynt" : "X Y Z ALT T");
        ReportSkippedRows(messages, table.skippedRows, table.records + table.skippedRows);
        PrintText(messages, "WRONG NUMBER OF CHANNELS!\nPRESS ANY KEY...");
        std::fflush(messages);
        waitForKey();
        return 0;
    }
    if (table.oneDepth || options.fixedZ) background->SetLinearParam(kBackgroundC, 1, 0.0);
    const int k = table.records;
    if (k > 0 && table.numericLineNames)
        PrintText(messages,
                  "Warning: the line name (word %d) of every record is a number: with more channels "
                  "than -Ch %d a coordinate is taken as the line name\n",
                  lineWord, options.channels);
    PrintText(messages, "k=%d\n", k);
    if (k == 0) {
        ReportSkippedRows(messages, table.skippedRows, table.skippedRows);
        PrintText(messages, "NO DATA POINTS LOADED!\nPRESS ANY KEY...");
        std::fflush(messages);
        waitForKey();
        return 0;
    }
    const int nch = options.channels;
    const int points = k * nch;
    if (options.smoothWeight > 0.0) array->SmoothDepth(options.smoothWeight);

    CMagArrayChannel* secondView = nullptr;
    for (int c = 0; c < nch; ++c) {
        CMagArrayChannel* view = new (std::nothrow) CMagArrayChannel;
        if (!view) {
            PrintText(messages, "Can not create the view of channel %d. Stop.\n", c + 1);
            return 0;
        }
        view->Bind(c, array.get());
        collection.Add(view);
        if (options.shiftFlag && c >= 1) {
            view->SetLinearParam(0, 0, 0.0);
            list.Add(view);
        }
        if (c == 1) secondView = view;
    }

    CMagFitProblem problem;
    problem.dataCollection = &collection;
    problem.objectList = &list;
    problem.SetIterationCallback(ReportIteration);
    problem.SetEarthField(options.inclination, options.declination, options.azimuth);

    CTargetCatalog catalog;
    catalog.Init();
    array->SelectWindow(0, k);

    // Start: the channels' mean position at the middle record, at the start depth below the sea
    // bottom under the array.
    double x0 = 0.0, y0 = 0.0;
    array->GetMiddleMeans(&x0, &y0, nullptr, nullptr);
    const double z0 = array->GetMedianZ() + array->GetMedianAltitude() + options.startDepth;
    const double start[3] = {x0, y0, z0};
    source->SetNonlinearParams(start, 3, ParamValue);
    PrintText(messages, "DIPOLE %lf %lf %lf\n", x0, y0, z0);

    // First linear step: the background (and the channel levels) alone.
    collection.UpdateBounds();
    int nL = 0, nN = 0;
    SetSourceMoment(source, monopole, options.induced != 0, 1);
    list.UpdateOffsets(&nL, &nN);
    CLinearFitSettings linearSettings;
    double rmsBg = 0.0, maxBg = 0.0;
    if (problem.FitLinear(SolveLinearSvd, &rmsBg, 1, &linearSettings, 0, 1))
        maxBg = problem.linearMaxAbs;
    else
        ResidualMeasures(problem, false, &rmsBg, &maxBg);

    // Second linear step: source moment and background together.
    SetSourceMoment(source, monopole, options.induced != 0, 0);
    list.UpdateOffsets(&nL, &nN);
    double rmsBoth = 0.0;
    problem.FitLinear(SolveLinearSvd, &rmsBoth, 1, &linearSettings, 0, 1);

    // Nonlinear step over everything free; -S brings in the views, whose derivatives are
    // numerical only, and the runner then falls back to differences.
    CDNLS1Settings settings;
    settings.IOPT = 2;
    settings.MAXFEV = 10000;
    char message[kMessageSize] = "";
    const bool ran = problem.FitNonlinear(RunNonlinearFit, &settings, message, 1) != 0;
    PrintText(messages, "Message %s info %d\n", message, settings.INFO);
    // A run that did not converge still reports its objects; the warning says so.
    PrintText(messages, "%s",
              NonConvergenceWarning(ClassifyFitEnd(settings.INFO, g_StopFlag != 0),
                                    settings.MAXFEV,
                                    "the position in the reports (no \"#P\" line)")
                  .c_str());
    settings.FreeArrays();
    double fit = problem.nonlinearRms, maxNl = problem.nonlinearMaxAbs;
    if (fit < 0.0) ResidualMeasures(problem, true, &fit, &maxNl);
    problem.PrintObjects(messages);

    const double ampl = AnomalyAmplitude(problem, background, points);

    // The views' shifts are never freed, so there are no free values to read: 0.0.
    double shifts[2] = {0.0, 0.0};
    if (secondView) secondView->GetNonlinearParams(shifts, 2, ParamValue);

    CMagDipole* dipole = monopole ? nullptr : dynamic_cast<CMagDipole*>(source);
    if (dipole && ran && IsTarget(settings.INFO))
        catalog.AddSolution(&problem, dipole, array.get(), FitRatio(rmsBg, fit),
                            array->ObjectName().c_str(), shifts[0], shifts[1],
                            options.backgroundOrder, ampl);

    PrintText(messages, "linear fit=%lf non_linear %lf %lf\n", rmsBg, fit, FitRatio(fit, rmsBg));
    PrintText(messages, "linear max fit=%lf non_linear max %lf %lf\n", maxBg, maxNl,
              FitRatio(maxBg, maxNl));
    if (!monopole) catalog.Print(out, k, messages);
    array->WriteTable(out);
    // Last, where it is seen after the reports however many records were named.
    ReportSkippedRows(messages, table.skippedRows, k + table.skippedRows);
    return 0;
}
