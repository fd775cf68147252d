// Machine constants of IEEE double arithmetic, in the SLATEC calling style.
#ifndef NUMERICS_D1MACH_H
#define NUMERICS_D1MACH_H

// *I: 1 smallest positive normalised number 2^-1022; 2 largest finite number; 3 2^-53;
// 4 the machine epsilon 2^-52; 5 log10(2). Another index is reported through XERMSG (silent) and
// gives 0.0.
double D1MACH(const int* I);

// Integer machine constants: the solvers need none of them, so every index gives 0.
int I1MACH(const int* I);

#endif
