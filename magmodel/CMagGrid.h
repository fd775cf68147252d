// CMagGrid: a data set whose points are the nodes of a regular horizontal grid at one depth, used
// to evaluate a fitted model on a grid and write it as a "DSAA" text grid.
//
// Node k = iy * nx + ix lies at (x0 + ix * dx, y0 + iy * dy, z): x runs fastest and the rows
// follow each other from y0 upward. The grid answers the point walk of every data set, so the fit
// problem evaluates it as it evaluates a survey line; it contributes nothing to the model itself.
//
// The observed buffer comes from the caller (allocated with malloc); with owns 1 the grid frees
// it. The computed values are the grid's own. The grid frees only what it owns.
#ifndef MAGMODEL_CMAGGRID_H
#define MAGMODEL_CMAGGRID_H

#include <cstdio>
#include <vector>

#include "CMagData.h"

class CMagGrid : public CMagData {
public:
    // nx x ny nodes with values[0..nx*ny-1] as observed values. Null values give an empty grid
    // that is not valid; a grid with nx or ny below 1 (or more nodes than an int counts) has no
    // nodes.
    CMagGrid(int nx, int ny, double x0, double y0, double z, double dx, double dy, double* values,
             int owns);
    ~CMagGrid() override;

    CMagGrid(const CMagGrid&) = delete;
    CMagGrid& operator=(const CMagGrid&) = delete;

    // The first node.
    int GetCentre(double* x, double* y, double* z) const override;
    // Cursor to node 0; the valid flag.
    int RewindPoints() override;
    int NextPoint(double* x, double* y, double* z, double* value, int* index, double* context,
                  int contextSize, int spare) override;
    // 0 when index < 0 or index >= the node count.
    int GetPoint(int index, double* x, double* y, double* z, double* value, double* context,
                 int contextSize, int spare) override;
    int GetPointCount() const override;
    // Copies values[0..nx*ny-1] into the computed values (and into a new observed buffer of the
    // grid's own when alsoObserved is not 0); 0 when memory runs out or there is nothing to copy.
    int SetComputedValues(const double* values, int alsoObserved) override;
    // 1 when the grid has nodes, so that a collection's bounds and centre take it in.
    int HasPoints() const override;
    int GetPosition(int index, double* x, double* y, double* z) override;
    // The nodes' extent, z to z in depth; 0 without nodes.
    int GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                  double* zmax) const override;
    // The DSAA text of the computed values: "DSAA", nx ny, the x range, the y range, the value
    // range, then one text line per grid row from y0 on, each value followed by a blank. Nothing
    // without computed values. Written a row at a time.
    void WriteTable(FILE* f) override;
    // Computed values (which 1) or observed ones (otherwise); an empty column answers 1 and
    // leaves min and max as they were.
    int GetValueRange(int which, double* min, double* max) const override;

    int GetNodeCountX() const { return m_nx; }
    int GetNodeCountY() const { return m_ny; }
    // The computed values in node order; null until they are stored.
    const double* GetComputedValues() const;

private:
    int m_gridValid = 0;
    int m_nx = 0, m_ny = 0;
    int m_nodeCount = 0;
    double m_x0 = 0.0, m_y0 = 0.0, m_z = 0.0;
    double m_dx = 0.0, m_dy = 0.0;
    double* m_observed = nullptr;
    bool m_ownsObserved = false;
    std::vector<double> m_computed;  // empty until computed values are stored
    int m_ix = 0, m_iy = 0, m_node = 0;  // node cursor

    // Position, observed value and context of node k.
    void FillNode(int k, double* x, double* y, double* z, double* value, double* context,
                  int contextSize);
};

#endif
