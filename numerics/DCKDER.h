// DCKDER: checks a Jacobian against the residuals at a nearby point. Called twice: MODE 1 forms the
// point XP = X + eps*|X| per component (eps itself for a zero component, eps = sqrt(machine
// epsilon)); the caller evaluates the residuals FVECP there; MODE 2 then compares the first-order
// change FJAC (XP - X) with FVECP - FVEC residual by residual.
#ifndef NUMERICS_DCKDER_H
#define NUMERICS_DCKDER_H

//   FJAC   LDFJAC x N, the Jacobian to check (read in MODE 2 only).
//   XP     N doubles: written in MODE 1.   FVECP  M residuals at XP (read in MODE 2).
//   ERR    M doubles, written in MODE 2: about 1 where the row agrees, 0 where it is plainly
//          wrong, between them the share of matching digits. A residual that is 0 at either point,
//          or changes by less than 100 machine epsilons of itself, cannot be checked and gets 0.
// Returns 0.
int DCKDER(const int* M, const int* N, const double* X, const double* FVEC, const double* FJAC,
           const int* LDFJAC, double* XP, const double* FVECP, const int* MODE, double* ERR);

#endif
