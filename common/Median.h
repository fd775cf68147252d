// The median of a set of values and the ascending sort it uses.
#ifndef COMMON_MEDIAN_H
#define COMMON_MEDIAN_H

// Sorts v[0..n-1] ascending in place. The sort is stable (equal values keep their order), which
// gives the same order as an insertion sort of the values, in O(n log n). A value that is not a
// number has no place among the numbers: every NaN goes after all numbers, the NaNs keeping their
// order. Fewer than 2 values: nothing happens.
void SortAscending(double* v, int n);

// The median of v[0..n-1] into *m: the middle value for odd n, the mean of the two middle values
// for even n. For n > 1 the values are left sorted (SortAscending); one value is its own median
// and is not touched. Returns 1, or 0 without reading v or writing *m when n < 1 or v or m is null.
int Median(double* v, int n, double* m);

#endif
