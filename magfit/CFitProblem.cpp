#include "CFitProblem.h"

CFitProblem::~CFitProblem() = default;

CMagDataCollection* CFitProblem::GetDataCollection() { return nullptr; }
int CFitProblem::GetObservedValues(double* /*buf*/) { return 0; }
int CFitProblem::GetJacobian(double* /*buf*/, int /*columnMajor*/) { return 0; }
int CFitProblem::GetJacobianRow(double* /*row*/, int /*point*/, int /*size*/) { return 0; }
int CFitProblem::GetParameters(double* /*buf*/, int /*size*/, int /*kind*/) { return 0; }
int CFitProblem::SetParameters(const double* /*buf*/, int /*size*/, int /*kind*/) { return 0; }
int CFitProblem::ComputeModel(double* /*buf*/, int /*size*/, int /*residual*/) { return 0; }
double CFitProblem::ComputePointModel(int /*point*/, int /*residual*/) { return 0.0; }
IterationCallback CFitProblem::GetIterationCallback() { return nullptr; }
void CFitProblem::SetIterationCallback(IterationCallback /*callback*/) {}
int CFitProblem::GetDerivativeKind() { return 0; }
