// CMagObject: the common base of everything that has fit parameters (sources, backgrounds and the
// data sets whose shifts and backgrounds are fitted).
//
// An object keeps a linear and a nonlinear parameter vector. Each vector has a fixed flag per
// parameter and six arrays selected by ParamKind (values, errors, limits and the min-max trackers).
// The virtual operations are the door through which the object list and the fit problem read and
// write parameters, evaluate the field and its derivatives, and print the object.
//
// Objects are shared by reference count: every holder adds a reference when it keeps the object and
// releases it with ReleaseObject, which deletes the object when the count reaches 0 or below.
#ifndef MAGMODEL_CMAGOBJECT_H
#define MAGMODEL_CMAGOBJECT_H

#include <cstdio>
#include <string>
#include <vector>

// Which array of a parameter vector is meant.
enum ParamKind {
    ParamValue = 0,       // values
    ParamError = 1,       // standard errors, written by the fits
    ParamUpperLimit = 2,  // initial +1e38
    ParamLowerLimit = 3,  // initial -1e38
    ParamMaxSeen = 4,     // largest value seen, initial -1e38
    ParamMinSeen = 5      // smallest value seen, initial +1e38
};

// How the derivatives of one parameter vector are available; the fit takes the smallest kind over
// the objects that contribute to the model.
enum DerivativeKind {
    DerivNone = 0,      // not declared
    DerivNumeric = 1,   // numerical derivatives only
    DerivAnalytic = 2   // analytic derivatives
};

class CMagObject {
public:
    static const int kParamKindCount = 6;
    static const int kClassNameSize = 20;   // room for 19 characters and the terminating zero
    static const int kObjectNameSize = 80;  // room for 79 characters and the terminating zero

    // Class name "CMagObject", object name "NoNameObject", not valid, no parameters.
    CMagObject();
    // All parameters free and 0, limits and trackers at their initial values, valid. A null name
    // leaves that name empty; a longer name than the room keeps only what fits. Negative counts or
    // an allocation failure leave an object that is not valid and has no parameters.
    CMagObject(int induced, int linearCount, int nonlinearCount, const char* className,
               const char* objectName);
    virtual ~CMagObject();

    CMagObject(const CMagObject&) = delete;
    CMagObject& operator=(const CMagObject&) = delete;

    // Free counts := number of parameters whose fixed flag is 0. Only the object list calls this,
    // so a flag changed later takes effect at its next UpdateOffsets.
    void CountFreeParameters();

    // Entry i of the nonlinear array of that kind; 0.0 for a kind outside 0..5, a missing array or
    // an index outside 0..nN-1.
    double GetNonlinearEntry(int i, int kind) const;

    // Reference counting shared by the object list and the data collection.
    int AddReference();
    int GetReferenceCount() const { return m_refCount; }
    // Lowers the count of obj by 1 and deletes it when the count is then 0 or below. Null is ignored.
    static void ReleaseObject(CMagObject* obj);

    // Global offsets of the first free parameter of each vector, written by the object list; -1
    // until then.
    int GetLinearOffset() const { return m_linearOffset; }
    int GetNonlinearOffset() const { return m_nonlinearOffset; }
    void SetGlobalOffsets(int nonlinearOffset, int linearOffset);

    int IsValid() const { return m_valid; }
    int IsInducedOnly() const { return m_induced; }
    int GetLinearDerivativeKind() const { return m_linearDerivKind; }
    int GetNonlinearDerivativeKind() const { return m_nonlinearDerivKind; }
    int GetFieldModeFilter() const { return m_fieldModeFilter; }

    // ---- virtual operations ----

    // Releases every array; both counts and the reference count to 0.
    virtual void FreeParameters();
    // Deep copy of other (flags, counts, arrays, names, offsets, free counts, filter, derivative
    // kinds). The reference count of this object is kept; copying an object onto itself changes
    // nothing. Returns 1, or 0 for a null other.
    virtual int CopyFrom(const CMagObject* other);
    virtual void SetInducedOnly(int flag);

    virtual int GetLinearCount();          // free linear count
    virtual int GetNonlinearCount();       // free nonlinear count
    virtual int GetTotalLinearCount();     // nL
    virtual int GetTotalNonlinearCount();  // nN

    // Copy the free entries of one array, in parameter order, at most size of them. 0 for a kind
    // outside 0..5 or missing arrays, else 1. A size of 0 or below copies nothing.
    virtual int GetLinearParams(double* buf, int size, int kind);
    virtual int GetNonlinearParams(double* buf, int size, int kind);
    // The first min(nN, size) nonlinear values, fixed ones included; 0 without values, else 1.
    virtual int GetAllNonlinearValues(double* buf, int size);
    virtual int SetLinearParams(const double* buf, int size, int kind);
    virtual int SetNonlinearParams(const double* buf, int size, int kind);

    // The object's contribution to the measured value at one point. (x, y, z) is the point minus
    // the collection centre (cx, cy, cz); (fx, fy, fz) the Earth-field unit vector; index the
    // point's index within its own data set when this object is that set, else -1.
    virtual double ComputeField(int mode, const double* context, double x, double y, double z,
                                double cx, double cy, double cz, double fx, double fy, double fz,
                                int index);
    // Derivatives of ComputeField with respect to the free linear (nonlinear) parameters, written
    // to out[0..count-1] in parameter order, at most size; *offset gets the object's global offset
    // of that vector. grad3 carries the derivatives with respect to a source's own x, y, z (see the
    // data sets). Non-zero result when derivatives were written. Base: count 0, result 0.
    virtual int GetLinearDerivatives(int mode, const double* context, double* out, int size,
                                     double* grad3, double x, double y, double z, double cx,
                                     double cy, double cz, double fx, double fy, double fz,
                                     int index, int* count, int* offset);
    virtual int GetNonlinearDerivatives(int mode, const double* context, double* out, int size,
                                        double* grad3, double x, double y, double z, double cx,
                                        double cy, double cz, double fx, double fy, double fz,
                                        int index, int* count, int* offset);

    // One kind of derivative of a row as GetRowDerivatives hands it over: the caller's room (out,
    // size, grad3) and what the single-kind operation gives (count, offset and its result).
    struct DerivativeOutput {
        double* out;
        int size;
        double* grad3;
        int count;
        int offset;
        int result;
    };
    // Both kinds at one point in one call, with the values, counts, offsets and results of
    // GetLinearDerivatives followed by GetNonlinearDerivatives (count and offset start at 0).
    // Base: those two calls; an object overrides it to share one set-up between the two.
    virtual void GetRowDerivatives(int mode, const double* context, double x, double y, double z,
                                   double cx, double cy, double cz, double fx, double fy,
                                   double fz, int index, DerivativeOutput* linear,
                                   DerivativeOutput* nonlinear);

    // A run of points of one data set for the walks over many points: the set's field mode and
    // its one context, the points' absolute positions (x[k * stride], ...), the collection
    // centre and the Earth-field direction as the point operations get them.
    struct PointBlock {
        int mode;
        const double* context;
        const double* x;
        const double* y;
        const double* z;
        int stride;
        int count;
        double cx, cy, cz;
        double fx, fy, fz;
    };
    // values[k] += ComputeField at point k of the block, for an object that is not the block's
    // own data set, with the same arithmetic. False (nothing added) when the object does not
    // evaluate blocks: the caller then asks point by point. Base: false.
    virtual bool AddBlockField(const PointBlock& block, double* values);
    // What GetRowDerivatives gives at point k of the block (again not the own data set), both
    // kinds, placed at their global offsets in row k (rows + k * rowStride, rowStride columns,
    // cleared by the caller); the position derivatives are not asked for. False (nothing
    // written) when the object does not evaluate blocks. Base: false.
    virtual bool BlockRowDerivatives(const PointBlock& block, double* rows, int rowStride);
    // row[offset + i] = values[i] for the i whose column lies in [0, columns).
    static void PlaceValues(const double* values, int count, int offset, double* row,
                            int columns);

    // 0 and no change for a null name or one that does not fit its room, else 1.
    virtual int SetClassName(const char* name);
    virtual int SetObjectName(const char* name);
    // 0 when buf is null or size is below the room of the name (20 / 80), else copy and 1.
    virtual int GetClassName(char* buf, int size);
    virtual int GetObjectName(char* buf, int size);

    // The object report: "<class> Name: <object>\n".
    virtual void Print(FILE* f);

    virtual void SetLinearDerivativeKind(int kind);
    virtual void SetNonlinearDerivativeKind(int kind);

    // Value and fixed flag of parameter i; 0 when not valid or i is out of range, else 1.
    virtual int SetLinearParam(int i, int fixed, double value);
    virtual int SetNonlinearParam(int i, int fixed, double value);
    // Upper and lower limit of parameter i; 0 when not valid or i is out of range, else 1.
    virtual int SetLinearLimits(int i, double upper, double lower);
    virtual int SetNonlinearLimits(int i, double upper, double lower);
    // Fixed flag of parameter i; -1 when not valid or i is out of range.
    virtual int IsLinearFixed(int i);
    virtual int IsNonlinearFixed(int i);

    // Whether the fit evaluates the object at all; base 0.
    virtual int ContributesToModel();

    virtual void ResetMinMax();
    virtual void UpdateMinMax();
    virtual void PrintMinMax(FILE* f);

    // Class and object name as strings, for the reports of derived classes.
    const std::string& ClassName() const { return m_className; }
    const std::string& ObjectName() const { return m_objectName; }

protected:
    // Values of one parameter vector: one array per ParamKind and the fixed flags. The arrays
    // exist (with their count of entries) exactly when m_hasArrays is true.
    struct ParamVector {
        std::vector<double> arrays[kParamKindCount];
        std::vector<int> fixed;
    };

    int m_valid = 0;
    int m_induced = 0;
    int m_nL = 0;
    int m_nN = 0;
    bool m_hasArrays = false;
    ParamVector m_linear;
    ParamVector m_nonlinear;
    std::string m_className;
    std::string m_objectName;
    int m_linearOffset = -1;
    int m_nonlinearOffset = -1;
    int m_freeLinear = 0;
    int m_freeNonlinear = 0;
    int m_linearDerivKind = DerivNone;
    int m_nonlinearDerivKind = DerivNone;
    int m_fieldModeFilter = 0;
    int m_refCount = 0;

    // Shorthands for derived classes: the value and the fixed flag of parameter i (no range check).
    double LinearValue(int i) const { return m_linear.arrays[ParamValue][i]; }
    double NonlinearValue(int i) const { return m_nonlinear.arrays[ParamValue][i]; }
    double LinearError(int i) const { return m_linear.arrays[ParamError][i]; }
    double NonlinearError(int i) const { return m_nonlinear.arrays[ParamError][i]; }
    bool LinearFixed(int i) const { return m_linear.fixed[i] != 0; }
    bool NonlinearFixed(int i) const { return m_nonlinear.fixed[i] != 0; }

    // The exchange of an induced source: only its first roleCount linear entries (its Jt values)
    // take part, the free ones in order, so that no entry without a role (where a background's
    // coefficient would leak in) is read or written. Result as Get/SetLinearParams.
    int GetRoleLinearParams(double* buf, int size, int kind, int roleCount) const;
    int SetRoleLinearParams(const double* buf, int size, int kind, int roleCount);
};

#endif
