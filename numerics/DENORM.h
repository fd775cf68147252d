// DENORM: Euclidean norm of a vector without destructive underflow or overflow. Components are
// summed in three groups (small, middle, large magnitude); the small and large sums are kept scaled
// by their largest component, so only the final combination can round away what cannot matter.
// Exact to a few units in the last place for any finite input; a NaN gives NaN.
#ifndef NUMERICS_DENORM_H
#define NUMERICS_DENORM_H

// Norm of X(1..*N); 0 when *N <= 0.
double DENORM(const int* N, const double* X);

#endif
