// CMagData: the data-set base. A data set is a fit object whose parameters are its corrections:
//   linear 0 B and linear 1 A, the line background B + A*t along the set;
//   nonlinear 0, 1, 2 the shifts along the rows of the shift axes M (along, across, down).
// All 20 parameters start fixed at 0.0; the others have no role and stay so.
//
// The set hands out stored (unshifted) positions; the shift travels in the point context as
// M^T * (X-shift, Y-shift, Z-shift), which the sources add to the point before evaluating.
// The bodies here are those of a set without points.
#ifndef MAGMODEL_CMAGDATA_H
#define MAGMODEL_CMAGDATA_H

#include <cstdio>

#include "CMagObject.h"
#include "CPointContext.h"

class CMagData : public CMagObject {
public:
    static const int kParameterCount = 10;  // linear and nonlinear alike

    // FieldMode 1, M the identity, class name "data", empty object name.
    CMagData();
    ~CMagData() override;

    // What the measured value is: 1 total field, 2 gradient along a direction, 3 finite
    // gradient along a direction, 4 absolute gradient, 5 absolute finite gradient.
    virtual int GetFieldMode() const;
    virtual void SetFieldMode(int mode);  // stored as it comes
    virtual int GetCentre(double* x, double* y, double* z) const;
    virtual int RewindPoints();
    // The point at the cursor (stored position and value, its index, its context), then the
    // cursor advances; 0 at the end. spare is handed through and read by no data set.
    virtual int NextPoint(double* x, double* y, double* z, double* value, int* index,
                          double* context, int contextSize, int spare);
    // The point with that index; 0 when index < 0 or index >= the point count.
    virtual int GetPoint(int index, double* x, double* y, double* z, double* value,
                         double* context, int contextSize, int spare);
    virtual int GetPointCount() const;
    // Replaces the computed values (and the observed ones when alsoObserved is not 0) by
    // values[0..count-1].
    virtual int SetComputedValues(const double* values, int alsoObserved);
    virtual int HasPoints() const;
    virtual int GetPosition(int index, double* x, double* y, double* z);
    virtual int GetBounds(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                          double* zmax) const;
    virtual void WriteTable(FILE* f);
    // Range of the observed (which 0) or computed (otherwise) values. A set whose column is empty
    // answers 1 and leaves min and max as they were.
    virtual int GetValueRange(int which, double* min, double* max) const;
    // Fits the shift axes to the track of the set; 0 and M unchanged when that is impossible.
    virtual int FitDirection();

    // The points of a set that keeps them in plain columns and gives every point one context:
    // point i has x[i * stride], y[i * stride], z[i * stride] and value[i * stride], as GetPoint
    // hands them out.
    struct Columns {
        const double* x;
        const double* y;
        const double* z;
        const double* value;
        int count;
        int stride = 1;
    };
    // The columns and the one context (written as GetPoint writes it, over what the caller
    // cleared), for walks over many points; false, and nothing written, when the set's points
    // do not come that way. This base has none; a subclass that changes how its points or their
    // contexts are formed answers for itself.
    virtual bool GetColumns(Columns* columns, double* context, int contextSize);

    // The nonlinear values as far as buf holds them, with buf[0..2] := M^T * shifts when size >= 3.
    int GetAllNonlinearValues(double* buf, int size) override;
    // The shift derivatives: grad3 holds the sum over the sources of the derivatives of the point's
    // model value with respect to the source position; out gets -(M * grad3)_k for each free shift k.
    int GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                double* grad3, double x, double y, double z, double cx, double cy,
                                double cz, double fx, double fy, double fz, int index, int* count,
                                int* offset) override;

    // v := M^T * v.
    void ShiftToGlobal(double v[3]) const;
    // The shift axes, row k being the direction of shift k in global axes.
    void GetShiftAxes(double m[3][3]) const;

protected:
    int m_fieldMode = 1;
    double m_axes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

    // The line's shift in global axes: M^T * (X-shift, Y-shift, Z-shift).
    void GlobalShift(double g[3]) const;
};

#endif
