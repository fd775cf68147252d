// DWUPDT: adds a row w (with right-hand side alpha) to an upper triangular R and its right-hand
// side b by plane rotations, so that the new R' satisfies R'^T R' = R^T R + w w^T. Used to build
// the triangle of a Jacobian one row at a time in N x N storage.
#ifndef NUMERICS_DWUPDT_H
#define NUMERICS_DWUPDT_H

//   R      LDR x N, upper triangle updated in place (the strict lower triangle is not referenced).
//   W      the N entries of the new row (not changed).
//   B      N entries of the right-hand side, updated.
//   ALPHA  the row's right-hand side; on return the part of it that no column explains.
//   COS, SIN  N entries each: the rotations used (rotation j acts on row j and the new row).
// Returns 0.
int DWUPDT(const int* N, double* R, const int* LDR, const double* W, double* B, double* ALPHA,
           double* COS, double* SIN);

#endif
