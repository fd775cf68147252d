// CPointSeries: the indexed view of a line's points (count, X, Y, time, observed value).
// The base is a series without points. Accessors do not check i: callers pass 0 <= i < GetCount().
#ifndef MAGMODEL_CPOINTSERIES_H
#define MAGMODEL_CPOINTSERIES_H

class CPointSeries {
public:
    CPointSeries() = default;
    virtual ~CPointSeries();

    virtual int GetCount() const;
    virtual double GetX(int i) const;
    virtual double GetY(int i) const;
    virtual double GetTimeOffset(int i) const;  // stored t(i) - t0
    virtual double GetTime(int i) const;        // t0 + stored offset
    virtual double GetValue(int i) const;
    // Observed values += c0 + c1 * (t - t0); returns the number of points changed.
    virtual int ApplyDrift();

protected:
    double m_driftOffset = 0.0;  // c0
    double m_driftRate = 0.0;    // c1
    double m_timeOrigin = 0.0;   // t0
};

#endif
