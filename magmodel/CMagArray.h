// CMagArray: the records of one multichannel survey line, a towed array of nch sensors that
// measure together. Each record has one time and, per channel, a point with X, Y, Z (depth, down),
// ALT (height above the sea bottom), the measured value T and the computed value Tsynt.
//
// Points are numbered record-major: point p = r * nch + c for record r and channel c. The array
// shows the fit only a window of its records; every point index of the accessors below is
// relative to the window's first point, and indexes outside the window give 0.0. Selecting the
// window also takes the window medians of Z and ALT, which place the sea bottom under the array.
//
// The array is a data set (its CMagData part) only so that it can hand out points and write its
// table; it is never a member of an object list, so its own corrections stay fixed at 0. The fit
// sees the channels through CMagArrayChannel views, which hold a pointer to the array: the array
// must outlive every use of its views.
#ifndef MAGMODEL_CMAGARRAY_H
#define MAGMODEL_CMAGARRAY_H

#include <cstdio>
#include <vector>

#include "CMagData.h"
#include "CPointSeries.h"

class CMagArray : public CPointSeries, public CMagData {
public:
    CMagArray();
    ~CMagArray() override;

    // Empties the columns and sets every count, extent, window entry and median to 0, the
    // channel count included.
    void Clear();
    // Clear, then the object name (the line name; at most 79 characters, see SetObjectName).
    void Reset(const char* name);

    // Set by the owner after construction and after Reset, before records are added.
    void SetChannelCount(int nch) { m_nch = nch; }
    int GetChannelCount() const { return m_nch; }
    int GetRecordCount() const { return static_cast<int>(m_recordTime.size()); }

    // Appends one record: per channel c the point (X[c], Y[c], Z[c], ALT[c], T[c]) with Tsynt 0,
    // and the record's time. The window's end follows the new record.
    void AddRecord(const double* X, const double* Y, double time, const double* T, const double* Z,
                   const double* ALT);

    // The window: records first <= r < end (end is cut to the record count). Takes the window
    // medians of Z and ALT. Returns 1, or -1 and changes nothing when the array has no record,
    // first is negative or not below the record count, or end <= first (a window of no records).
    int SelectWindow(int first, int end);
    double GetMedianZ() const { return m_medianZ; }
    double GetMedianAltitude() const { return m_medianAlt; }

    // X, Y, Z and T of channel c over the window as columns (every nch-th entry, count the
    // window's records); false for a channel outside 0..nch-1 or an empty window.
    bool GetChannelColumns(int channel, CMagData::Columns* columns) const;

    // Means over the channels of X, Y, Z and ALT at the window's middle record,
    // (first + end) / 2. Returns 1, or 0 and writes nothing when the window has no point.
    int GetMiddleMeans(double* X, double* Y, double* Z, double* ALT) const;
    // The time of the window record holding the point nearest to (x, y) in plan (the earlier
    // record among equally near ones); 0.0 for a window without points.
    double GetNearestTime(double x, double y) const;
    // Tsynt (and T when alsoObserved is not 0) of channel c at the window records, from values in
    // order. Returns 1, or 0 for a channel outside 0..nch-1 or null values.
    int SetChannelComputed(const double* values, int channel, int alsoObserved);
    // Smooths the Z column of every channel over all records with a cubic smoothing spline of
    // weight w (abscissa: the record index). Returns 0, or -1 and changes nothing when w is not
    // positive or memory runs out. With fewer than 3 records the depths are left as they are.
    int SmoothDepth(double w);

    // Point series over the window.
    int GetCount() const override;
    double GetX(int i) const override;
    double GetY(int i) const override;
    // The stored time of the point's record.
    double GetTimeOffset(int i) const override;
    double GetValue(int i) const override;
    virtual double GetZ(int i) const;
    virtual double GetAltitude(int i) const;
    virtual double GetComputedValue(int i) const;

    // Data set over the window; centre and bounds describe all points.
    void Print(FILE* f) override;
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
    // The multichannel table: a header of the channel groups, then per window record the
    // channels' X Y Z ALT T Tsynt and the record's DATE TIME and the line name.
    void WriteTable(FILE* f) override;

private:
    std::vector<double> m_x, m_y, m_z, m_alt, m_value, m_computed;  // per point
    std::vector<double> m_recordTime;                                // per record, time - t0
    int m_cursor = 0;
    double m_xmin = 0.0, m_xmax = 0.0, m_ymin = 0.0, m_ymax = 0.0, m_zmin = 0.0, m_zmax = 0.0;
    double m_cx = 0.0, m_cy = 0.0, m_cz = 0.0;
    int m_nch = 0;
    int m_firstRecord = 0, m_endRecord = 0, m_firstPoint = 0, m_endPoint = 0;
    double m_medianZ = 0.0, m_medianAlt = 0.0;

    // The array index of window point i, or -1 outside the window.
    int PointAt(int i) const;
    bool FillPoint(int i, double* x, double* y, double* z, double* value, double* context,
                   int contextSize);
    // The window median of one column; false (median unchanged) when it cannot be taken.
    bool WindowMedian(const std::vector<double>& column, double* median) const;
};

#endif
