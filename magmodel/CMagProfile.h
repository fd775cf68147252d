// CMagProfile: a survey line, one named sequence of measured points (X, Y, Z, time, observed value
// and, after a fit, the computed value), which is also a fit object: its background B + A*t acts on
// its own points and its shifts move the whole line (see CMagData).
//
// Bounds and centre describe the stored, unshifted positions; the tables print shifted ones.
#ifndef MAGMODEL_CMAGPROFILE_H
#define MAGMODEL_CMAGPROFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "CMagData.h"
#include "CPointSeries.h"

class CMagProfile : public CPointSeries, public CMagData {
public:
    CMagProfile();
    ~CMagProfile() override;

    // Writes the collected table rows to f and empties them once they are long enough, or
    // always when all is set: tables go out in pieces of about a megabyte, not row by row.
    static void WriteRows(FILE* f, std::string& rows, bool all);

    // Point series.
    int GetCount() const override;  // number of stored time offsets
    double GetX(int i) const override;
    double GetY(int i) const override;
    double GetTimeOffset(int i) const override;
    double GetTime(int i) const override;
    double GetValue(int i) const override;
    int ApplyDrift() override;
    virtual double GetZ(int i) const;
    virtual double GetComputedValue(int i) const;

    // Data set.
    int GetCentre(double* x, double* y, double* z) const override;
    int RewindPoints() override;
    int NextPoint(double* x, double* y, double* z, double* value, int* index, double* context,
                  int contextSize, int spare) override;
    int GetPoint(int index, double* x, double* y, double* z, double* value, double* context,
                 int contextSize, int spare) override;
    int GetPointCount() const override;
    int SetComputedValues(const double* values, int alsoObserved) override;
    int HasPoints() const override;
    int GetPosition(int index, double* x, double* y, double* z) override;
    int GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                  double* zmax) const override;
    // "X   Y    Z   T  Line Tsynt" and one row per point.
    void WriteTable(FILE* f) override;
    int GetValueRange(int which, double* min, double* max) const override;
    int FitDirection() override;
    // The stored columns and the line's context (its shift); a subclass whose point accessors
    // differ from the columns answers false.
    bool GetColumns(Columns* columns, double* context, int contextSize) override;

    // Fit object: the background B + A*t(index) at the line's own points (index >= 0), 0.0 at
    // any other point.
    double ComputeField(int mode, const double* context, double x, double y, double z, double cx,
                        double cy, double cz, double fx, double fy, double fz, int index) override;
    int GetLinearDerivatives(int mode, const double* context, double* out, int size, double* grad3,
                             double x, double y, double z, double cx, double cy, double cz,
                             double fx, double fy, double fz, int index, int* count,
                             int* offset) override;
    // 0 only when B and A are both fixed at exactly 0.0.
    int ContributesToModel() override;
    // The line report: name, azimuth, first shift axis, background and shifts.
    void Print(FILE* f) override;

    // Appends a point (note: z comes last).
    void AddPoint(double x, double y, double t, double value, double z);
    // Empties the columns; cursor, bounds and centre to 0.
    void Clear();
    // Clear, then the line name.
    void Reset(const char* name);
    // Abscissa of the line background: the stored time offset, or the index i when the times are
    // empty or the first and last are equal.
    double GetFiducial(int i) const;

protected:
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_z;
    std::vector<double> m_t;         // time offsets t - t0
    std::vector<double> m_value;     // observed T
    std::vector<double> m_computed;  // Tsynt, empty until computed values are stored
    int m_cursor = 0;
    double m_xmin = 0.0, m_xmax = 0.0, m_ymin = 0.0, m_ymax = 0.0, m_zmin = 0.0, m_zmax = 0.0;
    double m_cx = 0.0, m_cy = 0.0, m_cz = 0.0;

    // Writes the point's stored position, value and context; false outside the line.
    bool FillPoint(int i, double* x, double* y, double* z, double* value, double* context,
                   int contextSize);
    // Appends "X  Y  Z  " of table row i, shifted by g, as "%lf  %lf  %lf  ".
    void AppendPosition(std::string& rows, int i, const double g[3]) const;
    // " B=..." / "X-shift = ..." lines of the report.
    void PrintParameter(FILE* f, const char* label, bool linear, int i);
};

#endif
