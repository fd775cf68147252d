#include "FitSequence.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CLinearFitSettings.h"
#include "CMagData.h"
#include "CMagDataCollection.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "CMagSegments.h"
#include "ConsoleControl.h"
#include "DipoleList.h"
#include "DipoleResults.h"
#include "FitEnd.h"
#include "GradientStart.h"
#include "LinearStepMemory.h"
#include "NonlinearSteps.h"
#include "NumberText.h"
#include "PipeLineFile.h"
#include "PipeOverlay.h"
#include "SolveLinearSvd.h"
#include "SourceModel.h"
#include "SyntheticGrid.h"

namespace {

// The segmented pipe of -Pipe with its start vertices from the pipe-line file; null after a
// stop message.
CMagSegments* MakePipe(const SourceFitOptions& options, FILE* messages)
{
    std::unique_ptr<CMagSegments> pipe(
        new (std::nothrow) CMagSegments(options.inducedFlag, CMagSegments::kDefaultSegments));
    if (!pipe || !pipe->IsComplete()) {
        PrintText(messages, "Can not create pipe object. Stop.\n");
        return nullptr;
    }
    if (!ReadPipeLine(pipe.get(), options.pipeFile.c_str(), options.startDepth,
                      CMagSegments::kDefaultSegments, messages))
        return nullptr;
    return pipe.release();
}

// Makes the run's sources. *source gets the one source the run makes itself (the segmented pipe
// of -Pipe, or else the start dipole), on which the fixes and -M act and which joins the list
// after the fixes. The dipoles of a list file go into the list at once, with no source pointer.
// False after a stop message.
bool MakeSources(const SourceFitOptions& options, const SurveyTableSummary& table,
                 CMagObjectList* list, FILE* messages, CMagObject** source)
{
    *source = nullptr;
    if (options.pipeFlag) {
        *source = MakePipe(options, messages);
        return *source != nullptr;
    }
    if (!options.dipoleFile.empty())
        return ReadDipoles(options.dipoleFile.c_str(), list, options.fieldMode, messages) != 0;
    CMagDipole* dipole = CreateStartDipole(options.inducedFlag, options.fieldMode,
                                           table.centroidX, table.centroidY, options.startDepth);
    if (!dipole) {
        PrintText(messages, "Can not create pDipole. Stop.\n");
        return false;
    }
    PrintText(messages, "pos %.10lf %.10lf %.10lf\n", table.centroidX, table.centroidY,
              options.startDepth);
    *source = dipole;
    return true;
}

// The results of the run as the fit left them: the "#POS" lines or the overlay files, the
// tables, the fixed line, the synthetic grid and the object reports. Returns the exit status.
int WriteResults(const SourceFitOptions& options, const SurveyTableSummary& table,
                 CMagFitProblem& problem, CMagDataCollection* collection, CMagObjectList* list,
                 CMagObject* source, CMagObject* background, const std::string& fixedLineName,
                 double fit, FILE* out, FILE* messages)
{
    if (!options.pipeFlag) {
        WriteDipoleResults(out, list, problem, options.targetName, fit, table.largestValue);
    } else if (!options.overlayRoot.empty()) {
        WritePipeOverlay(options.overlayRoot.c_str(), static_cast<CMagSegments*>(source),
                         options.targetName.c_str(), messages);
    }
    collection->WriteTables(out);
    if (options.shiftFlag) PrintText(messages, "Fixed line %s\n", fixedLineName.c_str());
    // The grid shows the total field whatever the survey measured. A gradient run's background
    // is in the data's unit (nT/m), so it has no place in a total field: it is left out.
    if (!options.syntheticGridFile.empty()) {
        CMagObject* leaveOut = options.fieldMode != 1 ? background : nullptr;
        if (WriteSyntheticGrid(options.syntheticGridFile.c_str(), &problem, 1, messages,
                               kSyntheticGrid, leaveOut) &&
            leaveOut)
            PrintText(messages,
                      "Synthetic grid %s: the total field of the sources alone; the background, "
                      "fitted in the data's unit (nT/m), is left out\n",
                      options.syntheticGridFile.c_str());
    }
    problem.PrintObjects(messages);
    return 0;
}

}  // namespace

int RunFitSequence(const SourceFitOptions& options, const SurveyTableSummary& table,
                   CMagDataCollection* collection, CMagObjectList* list, FILE* out,
                   FILE* messages)
{
    CMagObject* source = nullptr;
    if (!MakeSources(options, table, list, messages, &source)) return 0;
    // The start and the steps that act on one dipole's moment; null for the dipoles of a list.
    CMagDipole* dipole = dynamic_cast<CMagDipole*>(source);
    if (source) {
        // Held first, so that a -Fix of the same coordinate sets its value.
        if (options.pipeFlag && !options.pipeFree)
            static_cast<CMagSegments*>(source)->HoldAlongChain();
        ApplyFixes(source, options.fixes);
        list->Add(source);
    }
    CMagObject* background = CreateBackground(options.backgroundOrder);
    if (background) list->Add(background);
    PrintText(messages, "Total objects %d\n", list->GetItemCount());

    CMagFitProblem problem;
    problem.dataCollection = collection;
    problem.objectList = list;
    problem.SetEarthField(options.inclination, options.declination, options.azimuth);
    problem.SetIterationCallback(ReportIteration);
    // Bounds, centre and layout as every fit step sees them, also for the measures taken here.
    collection->UpdateBounds();
    int nL = 0, nN = 0;
    list->UpdateOffsets(&nL, &nN);

    // Shifts: every line but the fixed one may move horizontally.
    std::string fixedLineName;
    if (options.shiftFlag) {
        CMagData* fixedLine = table.fixedLine;
        if (fixedLine) {
            fixedLineName = options.fixedLineName;
        } else {
            fixedLine = NearestSet(collection, table.centroidX, table.centroidY);
            char name[CMagObject::kObjectNameSize];
            if (fixedLine && fixedLine->GetObjectName(name, static_cast<int>(sizeof name)))
                fixedLineName = name;
        }
        FreeLineShifts(collection, fixedLine);
    }

    // Linear step, or the vertical start moment of -M.
    double linearRms = 0.0;
    bool linearStored = false;
    // An absolute-gradient fit of the run's own dipole searches from several starts.
    const bool severalStarts = NeedsGradientStart(options.fieldMode) && dipole &&
                               !options.zMomentFlag && !options.linearOnly;
    if (severalStarts) {
        GradientStartPlan plan;
        plan.fieldMode = options.fieldMode;
        plan.separation = options.separation;
        plan.first[0] = table.centroidX;
        plan.first[1] = table.centroidY;
        plan.first[2] = options.startDepth;
        plan.derivativeOption = options.derivativeOption;
        plan.evaluationLimit = options.evaluationLimit;
        const FitEnd end =
            FitFromGradientStarts(problem, collection, dipole, plan, messages, &linearRms);
        PrintText(messages, "%s",
                  NonConvergenceWarning(end, options.evaluationLimit, "the position written")
                      .c_str());
        const double fit =
            problem.nonlinearRms >= 0.0 ? problem.nonlinearRms : ResidualRmsNow(problem, true);
        WarnImplausibleFit(collection, list, messages);
        return WriteResults(options, table, problem, collection, list, source, background,
                            fixedLineName, fit, out, messages);
    }
    if (options.zMomentFlag && source) {
        ApplyZMoment(source, options.zMomentValue);
    } else if (NeedsGradientStart(options.fieldMode) && dipole) {
        linearStored = FitGradientStart(problem, dipole, &linearRms) != 0;
    } else {
        // Refused when it cannot fit at all; a step that then still finds no memory stops too:
        // skipping it would leave every moment at 0.
        int m = 0;
        problem.GetCounts(&m, &nL, &nN);
        const LinearStepNeed need = MeasureLinearStep(m, nL);
        const bool needed = m > 0 && nL > 0;
        if (needed && need.bytes > MemoryLimitBytes()) {
            PrintText(messages, "%s", LinearStepMemoryText(need).c_str());
            return 0;
        }
        CLinearFitSettings linearSettings;
        linearStored = problem.FitLinear(SolveLinearSvd, &linearRms, 1, &linearSettings, 0, 1) != 0;
        if (needed && !linearStored) {
            PrintText(messages, "%s", LinearStepMemoryText(need).c_str());
            return 0;
        }
    }
    if (!linearStored) {
        // No linear step ran (or it had nothing to fit): the model as it stands is the result so
        // far, in the tables and in the figure below.
        list->UpdateOffsets(&nL, &nN);
        problem.StoreModel(0, 0);
        linearRms = ResidualRmsNow(problem, false);
    }
    PrintText(messages, "Linear fit %lf\n", linearRms);

    double fit = linearRms;
    if (!options.linearOnly) {
        const FitEnd end =
            RunNonlinearSteps(problem, collection, options.derivativeOption,
                              options.evaluationLimit, messages,
                              options.fieldMode == 5 ? dipole : nullptr);
        // The results are written all the same; the warning says they are no converged fit.
        PrintText(messages, "%s",
                  NonConvergenceWarning(end, options.evaluationLimit,
                                        options.pipeFlag ? "the pipe's position written"
                                                         : "the position written")
                      .c_str());
        // The runner measures the residuals even when the solver refused its input; it did not
        // run at all only when nothing was free or memory ran out.
        fit = problem.nonlinearRms >= 0.0 ? problem.nonlinearRms : ResidualRmsNow(problem, true);
        WarnImplausibleFit(collection, list, messages);
    }

    return WriteResults(options, table, problem, collection, list, source, background,
                        fixedLineName, fit, out, messages);
}
