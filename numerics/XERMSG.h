// The error package of the SLATEC-style routines, kept silent: it validates and records the error
// number as the published package does, builds its message lines, and sends them to no unit. No
// call ever writes to a stream or ends the program, so every caller gets control back with its
// status set.
#ifndef NUMERICS_XERMSG_H
#define NUMERICS_XERMSG_H

// Reports message MESSG of routine SUBROU in library LIBRAR with error number *NERR at *LEVEL
// (-1..2). The trailing lengths are the texts' lengths, as a Fortran caller passes them.
void XERMSG(const char* LIBRAR, const char* SUBROU, const char* MESSG, const int* NERR,
            const int* LEVEL, int LIBRAR_LEN, int SUBROU_LEN, int MESSG_LEN);

// Splits MESSG into lines of at most *NWRAP characters (clamped to 16..132) behind the first *NPREF
// characters of PREFIX, breaking at "$$" or at blanks. The lines go to the units of XGETUA, of
// which there are none. Returns the number of lines built.
int XERPRN(const char* PREFIX, const int* NPREF, const char* MESSG, const int* NWRAP,
           int PREFIX_LEN, int MESSG_LEN);

// The halt routine: returns without stopping.
void XERHLT(const char* MESSG, int MESSG_LEN);

// Where the published package dumps a traceback: nothing to do.
void FDUMP();

// Entry *IWHICH (1..9) of the package's saved table; replaced by *IVALUE when *ISET is non-zero.
// Entries: 1 current error number, 2 control flag, 3 output unit, 4 maximum message count,
// 5 number of units, 6..9 further units. An index outside 1..9 gives 0.
int J4SAVE(const int* IWHICH, const int* IVALUE, const int* ISET);

// The output units: *N from J4SAVE entry 5, IUNITA (at least 5 entries) from entries 3, 6, 7, ...
void XGETUA(int* IUNITA, int* N);

#endif
