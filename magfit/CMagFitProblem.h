// CMagFitProblem: a data collection and an object list joined under one Earth-field direction.
//
// Every point is evaluated relative to the collection's centre: each contributing object of the
// list gets the point minus the centre, the centre, the Earth-field unit vector and the point's
// context; the data set that holds the point also gets the point's own index, every other object
// -1. The model of a point is the sum over the contributing objects.
//
// Jacobian rows come from the objects' derivative operations, placed at their global offsets.
// The sources also report the derivatives of their field with respect to their own position
// (grad3); after the walk over the list, the point's own data set receives their sum and turns it
// into the derivatives with respect to its shifts.
//
// The problem owns neither the collection nor the list nor the callback: the owner sets the two
// pointers and keeps both alive while the problem is used. The model and Jacobian walks allocate
// nothing per point or per evaluation (the scratch row is kept and only grows).
#ifndef MAGFIT_CMAGFITPROBLEM_H
#define MAGFIT_CMAGFITPROBLEM_H

#include <cstdio>
#include <vector>

#include "CFitProblem.h"
#include "CMagData.h"
#include "CMagObject.h"
#include "CPointContext.h"
#include "SolveLinearSvd.h"

class CMagObject;
class CMagObjectList;
class CLinearFitSettings;

class CMagFitProblem : public CFitProblem {
public:
    // Inclination 90, declination 0, local X azimuth 90 (x east); no collection, list or callback;
    // the four RMS fields at -1.0.
    CMagFitProblem();
    ~CMagFitProblem() override;

    // Set by the owner; not owned.
    CMagDataCollection* dataCollection = nullptr;
    CMagObjectList* objectList = nullptr;

    // Written by the fit steps: RMS and largest absolute residual of the last linear and
    // nonlinear step; -1.0 until a step has written them.
    double linearRms = -1.0;
    double linearMaxAbs = -1.0;
    double nonlinearRms = -1.0;
    double nonlinearMaxAbs = -1.0;

    CMagDataCollection* GetDataCollection() override;
    int GetObservedValues(double* buf) override;
    int GetJacobian(double* buf, int columnMajor) override;
    int GetJacobianRow(double* row, int point, int size) override;
    int GetParameters(double* buf, int size, int kind) override;
    int SetParameters(const double* buf, int size, int kind) override;
    int ComputeModel(double* buf, int size, int residual) override;
    double ComputePointModel(int point, int residual) override;
    IterationCallback GetIterationCallback() override;
    void SetIterationCallback(IterationCallback callback) override;
    // The smaller of the list's smallest linear and nonlinear kinds; 0 without a list.
    int GetDerivativeKind() override;

    // Inclination and declination of the Earth's field and the azimuth of the local X axis, all
    // in degrees. The unit vector is (cos I cos A, cos I sin A, sin I) with
    // A = 90 - azimuth + declination; its first component lies along the y axis, its second
    // along x, its third along z (down).
    void SetEarthField(double inclination, double declination, double azimuth);
    void UpdateFieldDirection();
    void GetFieldDirection(double* fx, double* fy, double* fz, double* azimuth) const;

    // m = the collection's points, nL and nN = the list's free linear and nonlinear counts; 0
    // without collection or list.
    int GetCounts(int* m, int* nL, int* nN);

    // observed := the observed values; A := the m x nL matrix of the linear derivatives, the
    // linear block starting at column 0.
    int GetLinearDesign(double* A, double* observed, int columnMajor);
    // The linear vector of the global layout (linearOnly 0) or of the linear step (linearOnly 1,
    // starting at buf[0]); 0 without a list, else the number of free linear parameters.
    int GetLinearParameters(double* buf, int size, int linearOnly, int kind);
    int SetLinearParameters(const double* buf, int size, int linearOnly, int kind);
    // The nonlinear vector of the global layout.
    int GetNonlinearParameters(double* buf, int size, int kind);
    int SetNonlinearParameters(const double* buf, int size, int kind);

    // The linear step: the design matrix and the current linear values go to the solver; when it
    // succeeds and store is non-zero, the solution and its errors go back into the objects and the
    // fitted values into the data sets, and *rms into linearRms. The solver writes linearMaxAbs.
    // Returns the solver's result, or 0 when nothing could be set up (no collection or list, no
    // free linear parameter, no memory); rms is then untouched.
    int FitLinear(LinearSolver solver, double* rms, int columnMajor,
                  const CLinearFitSettings* settings, int pass, int store);
    // The nonlinear step over all free parameters. When the runner gives a model, the parameters
    // are set to its solution and, with store non-zero, the errors and the model values stored;
    // returns 1. Returns 0 (nothing changed) when the runner fails or nothing could be set up.
    // While the runner works, the objects must change only through this problem's setters (the
    // passes keep their walk over the list until a setter runs).
    int FitNonlinear(NonlinearRunner runner, CDNLS1Settings* settings, char* message, int store);

    // The model (or the residuals) of all points handed to the data sets as computed values,
    // after refreshing the collection's bounds and centre and the list's offsets.
    int StoreModel(int residual, int alsoObserved);
    // The object list's numbered reports.
    void PrintObjects(FILE* f);

private:
    double m_inclination = 90.0;
    double m_declination = 0.0;
    double m_azimuth = 90.0;
    double m_fx = 0.0, m_fy = 0.0, m_fz = 1.0;
    double m_inclinationRad = 0.0, m_angleARad = 0.0;
    IterationCallback m_callback = nullptr;

    // One derivative row's values from one object, kept here so that no evaluation allocates.
    std::vector<double> m_scratch;
    std::vector<double> m_scratchNonlinear;  // the same for the nonlinear kind of a row's call
    int m_scratchRoom = 0;  // what the objects are offered of it: n values
    // The model block of StoreModel, kept for the same reason.
    std::vector<double> m_modelBlock;

    // The list's members in order, taken once per walk over the points, and those of them that
    // contribute to the model (ContributesToModel), in the same order.
    std::vector<CMagObject*> m_walk;
    std::vector<CMagObject*> m_contributors;
    // Whether the last data set asked about is a member: the one whose shifts a row receives.
    CMagObject* m_memberAsked = nullptr;
    bool m_memberAnswer = false;
    bool m_memberLinear = false, m_memberNonlinear = false;  // and it has free ones of the kind
    bool IsMember(CMagObject* obj);
    // Whether the point's own set is asked for its derivatives of that kind.
    bool OwnSetTakes(CMagObject* own, bool linear);
    // Outside a nonlinear step every walk takes the list anew; inside one, the walk is kept until
    // a parameter setter runs.
    bool m_keepWalk = false;
    bool m_walkValid = false;
    bool TakeWalk();
    // Taken with each walk: the counts and the collection centre, which the row calls of a kept
    // walk read instead of asking again per row.
    int m_walkM = 0, m_walkNL = 0, m_walkNN = 0;
    double m_walkCentre[3] = {0.0, 0.0, 0.0};
    // While a kept walk is valid: the data set of the last point taken by number, the global
    // number of its first point and its point count.
    CMagData* m_lastSet = nullptr;
    int m_lastBase = 0;
    int m_lastCount = 0;
    int m_lastMode = 0;
    // Whether that set gave its columns, and then they and its one context.
    bool m_lastPlain = false;
    CMagData::Columns m_lastColumns = {};
    double m_lastContext[kPointContextSize] = {};

    // A pass over all points reads the sets' columns when every set gives them.
    struct PlainSet {
        CMagData* set;
        int mode;
        CMagData::Columns columns;
        double context[kPointContextSize];
    };
    std::vector<PlainSet> m_plainSets;
    bool TakePlainSets();

    // Blocks of points of one plain set for the model and the Jacobian, formed by the objects'
    // block operations when every contributor has them (else the point walks serve).
    static constexpr int kBlockPoints = 256;
    // The values and the rows of one block, kept here so that no evaluation allocates; and the
    // rows a nonlinear step's row calls are served from, which no other evaluation touches.
    std::vector<double> m_blockValues, m_blockRows, m_rowBlock;
    // Inside a nonlinear step: the rows held in m_rowBlock, points m_rowBlockFirst onwards;
    // cleared with every new walk, as is the refusal of the objects to form blocks.
    int m_rowBlockFirst = 0;
    int m_rowBlockCount = 0;
    bool m_rowBlocksRefused = false;
    // block holds kBlockPoints x n values.
    static bool ReserveBlock(std::vector<double>& block, int n);
    CMagObject::PointBlock BlockOf(const PlainSet& set, int first, int count) const;
    // rows (b.count x n, row-major) := both kinds of derivatives; false when an object (or the
    // set itself) needs the point walk.
    bool BlockRows(const PlainSet& set, const CMagObject::PointBlock& b, double* rows, int n);
    // ComputeModel, GetJacobian and GetJacobianRow by blocks; false when they cannot be had,
    // and the point walks then do the work.
    bool BlockModel(double* buf, int m, int residual);
    // (Of the rows' n columns, columns from firstColumn on go to buf, which has that many.)
    bool BlockJacobian(double* buf, int m, int n, int firstColumn, int columns, int columnMajor);
    bool RowFromBlock(double* row, int point, int n);

    // One point as the walks hand it to the objects.
    struct Point;
    bool TakePoint(int index, Point* p);
    // visit(point) for every point of the collection whose global number lies in [0, limit), in
    // global order.
    template <class Visit>
    void WalkPoints(int limit, Visit visit);
    double ModelAt(const Point& p, double cx, double cy, double cz);

    // Places the linear and/or the nonlinear derivatives of all points (or of one point, when
    // point is not negative) into buf, which has rows rows and nCols columns; the column of a value is its
    // global offset minus columnOffset.
    int BuildJacobian(double* buf, int rows, int nCols, int columnOffset, int columnMajor,
                      bool linear, bool nonlinear, int point);
    void DerivativeRow(const Point& p, double cx, double cy, double cz, bool linear, double* buf,
                       int row, int rows, int nCols, int columnOffset, int columnMajor);
    // Both kinds of one row, one call per object.
    void DerivativeRows(const Point& p, double cx, double cy, double cz, double* buf, int row,
                        int rows, int nCols, int columnOffset, int columnMajor);
    // count values (at most kept) at their global offset minus columnOffset, those outside
    // [0, nCols) dropped.
    static void PlaceDerivatives(const double* values, std::size_t kept, int count, int offset,
                                 double* buf, int row, int rows, int nCols, int columnOffset,
                                 int columnMajor);
};

#endif
