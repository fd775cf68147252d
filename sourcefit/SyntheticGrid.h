// The synthetic grid of sourcefit (-SyntGrid): the fitted model evaluated on a regular grid and
// written as a DSAA text grid.
#ifndef SOURCEFIT_SYNTHETICGRID_H
#define SOURCEFIT_SYNTHETICGRID_H

#include <cstdio>
#include <memory>

#include "CMagGrid.h"

class CMagFitProblem;

// Where the nodes of a regular grid lie: nx x ny nodes from (x0, y0) every dx along x and dy
// along y, all at depth z (positive down).
struct GridGeometry {
    int nx, ny;
    double x0, y0, z, dx, dy;
};

// The program's grid: 1098 x 541 nodes from (167.55, 6218.475) every 0.05 m, 0.85 m above the
// zero level.
extern const GridGeometry kSyntheticGrid;

struct GridReleaser {
    void operator()(CMagGrid* grid) const { CMagObject::ReleaseObject(grid); }
};
using GridHandle = std::unique_ptr<CMagGrid, GridReleaser>;

// The model of every contributing object of the problem's list at the grid's nodes, measured in
// fieldMode, as the grid's computed values. The nodes are evaluated about the centre of the
// problem's own collection, as the fit evaluates the survey, so that a node at a survey point gets
// that point's model value, background included; the survey lines' own backgrounds and shifts do
// not reach the nodes. A leaveOut member of the list (a background fitted in another unit) is not
// evaluated. The problem is left as it was. Null when the grid has no nodes or memory runs out.
GridHandle EvaluateModelOnGrid(CMagFitProblem* problem, const GridGeometry& geometry,
                               int fieldMode, CMagObject* leaveOut = nullptr);

// Evaluates the model on the grid and writes it to fileName as DSAA text (an existing file is
// replaced). A grid without nodes and a file that cannot be created or written leave a message on
// messages; when memory runs out nothing is written. leaveOut as for EvaluateModelOnGrid.
// Returns 1 when the grid was written.
int WriteSyntheticGrid(const char* fileName, CMagFitProblem* problem, int fieldMode,
                       FILE* messages, const GridGeometry& geometry = kSyntheticGrid,
                       CMagObject* leaveOut = nullptr);

#endif
