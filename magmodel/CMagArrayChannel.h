// CMagArrayChannel: one channel of a CMagArray presented to the fit as an ordinary survey line.
//
// The view owns no points: point i of the view is point i * nch + channel of the array's window,
// so putting one view per channel into a data collection lets the fit see every channel of the
// array as its own line. As a survey line the view has its own corrections (the background B + A*t
// with t the point index, since the view has no times of its own, and the shifts), which act on
// its channel alone. Centre and bounds are those of the whole array.
//
// The view keeps a plain pointer to its array and is not told when the array goes: the array must
// outlive every use of the view. Unbound, the view has no points and gives 0.0 values.
#ifndef MAGMODEL_CMAGARRAYCHANNEL_H
#define MAGMODEL_CMAGARRAYCHANNEL_H

#include "CMagProfile.h"

class CMagArray;

class CMagArrayChannel : public CMagProfile {
public:
    CMagArrayChannel();
    ~CMagArrayChannel() override;

    // Binds the view to channel c of the array and names it "channel#<c>". Nothing happens for a
    // null array or a channel outside 0..nch-1 of the array.
    void Bind(int channel, CMagArray* array);
    CMagArray* GetArray() const { return m_array; }
    int GetChannel() const { return m_channel; }

    int GetCount() const override;  // the window records of the array
    double GetX(int i) const override;
    double GetY(int i) const override;
    double GetValue(int i) const override;
    double GetZ(int i) const override;
    double GetComputedValue(int i) const override;
    // The view has no times of its own: offsets 0.0, times t0, and drift changes no point.
    double GetTimeOffset(int i) const override;
    double GetTime(int i) const override;
    int ApplyDrift() override;

    int GetCentre(double* x, double* y, double* z) const override;
    int GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                  double* zmax) const override;
    // Stored into the array's channel; returns 0, as the view itself keeps no values.
    int SetComputedValues(const double* values, int alsoObserved) override;
    // The view's own track columns are empty, so there is no direction to fit: 0.
    int FitDirection() override;
    // The array's columns at the channel's first window point, every nch-th entry; with the
    // view's own context.
    bool GetColumns(Columns* columns, double* context, int contextSize) override;

private:
    CMagArray* m_array = nullptr;  // not owned
    int m_channel = 0;
    int m_nch = 0;

    int ArrayIndex(int i) const { return i * m_nch + m_channel; }
};

#endif
