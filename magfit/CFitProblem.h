// CFitProblem: what the least-squares solvers see of a fit. Observed values, model values or
// residuals, the Jacobian (whole or one row) and the packing of all free parameters into one
// global vector: the free nonlinear parameters of all model objects in object-list order, then
// the free linear ones. Rows are the global point numbers of the data collection.
//
// Every base operation does nothing and answers 0 (or null); CMagFitProblem is the implementation
// the inversion programs use.
#ifndef MAGFIT_CFITPROBLEM_H
#define MAGFIT_CFITPROBLEM_H

class CFitProblem;
class CMagDataCollection;
class CDNLS1Settings;

// Called at every iteration report of the nonlinear solver with the iteration count and the RMS
// residual; a non-zero answer asks the run to stop.
using IterationCallback = int (*)(CFitProblem* problem, int iteration, double rms);

// The runner of the nonlinear step. x: n values, the start on entry and the solution on return;
// upper and lower: the parameters' limits; rms, errors (n values), maxAbs: results; message: the
// text of the solver's result code. Returns a block of m doubles allocated with malloc (the
// caller frees it with free) holding the model value of every point after the fit, or null on
// failure.
using NonlinearRunner = double* (*)(CDNLS1Settings* settings, CFitProblem* problem, int m, int n,
                                    double* x, const double* upper, const double* lower,
                                    double* rms, double* errors, double* maxAbs, char* message);

class CFitProblem {
public:
    CFitProblem() = default;
    virtual ~CFitProblem();

    CFitProblem(const CFitProblem&) = delete;
    CFitProblem& operator=(const CFitProblem&) = delete;

    virtual CMagDataCollection* GetDataCollection();
    // The observed value of every point into buf[global number].
    virtual int GetObservedValues(double* buf);
    // The m x n Jacobian of the model, column-major (element (g, c) at buf[g + c * m]) or
    // row-major (buf[g * n + c]).
    virtual int GetJacobian(double* buf, int columnMajor);
    // The Jacobian row of one point; size must hold n entries.
    virtual int GetJacobianRow(double* row, int point, int size);
    // One ParamKind array of all free parameters as the global vector, and back.
    virtual int GetParameters(double* buf, int size, int kind);
    virtual int SetParameters(const double* buf, int size, int kind);
    // The model value of every point, or observed - model when residual is non-zero.
    virtual int ComputeModel(double* buf, int size, int residual);
    virtual double ComputePointModel(int point, int residual);
    virtual IterationCallback GetIterationCallback();
    virtual void SetIterationCallback(IterationCallback callback);
    // The DerivativeKind that holds for every contributing object.
    virtual int GetDerivativeKind();
};

#endif
