#include "SyntheticGrid.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "CMagDataCollection.h"
#include "CMagFitProblem.h"
#include "CMagObjectList.h"
#include "FixedCentreCollection.h"
#include "NumberText.h"

const GridGeometry kSyntheticGrid = {1098, 541, 167.55, 6218.475, -0.85, 0.05, 0.05};

namespace {

long long NodeCount(const GridGeometry& g)
{
    return g.nx > 0 && g.ny > 0 ? static_cast<long long>(g.nx) * g.ny : 0;
}

}  // namespace

GridHandle EvaluateModelOnGrid(CMagFitProblem* problem, const GridGeometry& geometry,
                               int fieldMode, CMagObject* leaveOut)
{
    CMagDataCollection* survey = problem ? problem->GetDataCollection() : nullptr;
    const long long count = NodeCount(geometry);
    if (!survey || count == 0) return nullptr;
    // The observed values are never read by the model; zeros keep them defined.
    auto* observed = static_cast<double*>(std::calloc(static_cast<std::size_t>(count),
                                                      sizeof(double)));
    if (!observed) return nullptr;
    CMagGrid* grid = new (std::nothrow) CMagGrid(geometry.nx, geometry.ny, geometry.x0,
                                                 geometry.y0, geometry.z, geometry.dx,
                                                 geometry.dy, observed, 1);
    if (!grid) {
        std::free(observed);
        return nullptr;
    }
    GridHandle held(grid);
    grid->AddReference();
    if (grid->GetPointCount() == 0) return nullptr;
    grid->SetFieldMode(fieldMode);

    double cx = 0.0, cy = 0.0, cz = 0.0;
    survey->GetCentre(&cx, &cy, &cz);
    FixedCentreCollection nodes(cx, cy, cz);
    nodes.Add(grid);
    // The members to evaluate, the one left out excepted; the list's members keep their own
    // references, so this list's release deletes none of them.
    CMagObjectList* all = problem->objectList;
    CMagObjectList evaluated;
    if (leaveOut && all) {
        for (int i = 0; i < all->GetItemCount(); ++i)
            if (all->GetItem(i) != leaveOut) evaluated.Add(all->GetItem(i));
        problem->objectList = &evaluated;
    }
    problem->dataCollection = &nodes;
    const int stored = problem->StoreModel(0, 0);
    problem->dataCollection = survey;
    if (problem->objectList != all) {
        problem->objectList = all;
        // Back to the offsets of the fit's own layout.
        all->UpdateOffsets(nullptr, nullptr);
        while (all->Next(nullptr, nullptr)) {
        }
        all->Rewind();
    }
    if (!stored || !grid->GetComputedValues()) return nullptr;
    return held;
}

int WriteSyntheticGrid(const char* fileName, CMagFitProblem* problem, int fieldMode,
                       FILE* messages, const GridGeometry& geometry, CMagObject* leaveOut)
{
    if (NodeCount(geometry) == 0 || NodeCount(geometry) > INT_MAX) {
        PrintText(messages, "Synthetic grid %s has no nodes: not written\n", fileName);
        return 0;
    }
    GridHandle grid = EvaluateModelOnGrid(problem, geometry, fieldMode, leaveOut);
    if (!grid) return 0;
    FILE* f = std::fopen(fileName, "w");
    if (!f) {
        PrintText(messages, "Can not create synthetic grid file %s\n", fileName);
        return 0;
    }
    grid->WriteTable(f);
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) {
        PrintText(messages, "Can not write synthetic grid file %s\n", fileName);
        return 0;
    }
    return 1;
}
