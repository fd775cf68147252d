// A fit-problem header, above the numerical routines.
#ifndef HIGH_H
#define HIGH_H
#endif
