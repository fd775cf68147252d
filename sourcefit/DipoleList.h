// The dipole list file of sourcefit (-Dipoles): one dipole a line, "x y z is_induced fix_x fix_y
// fix_z" separated by white space. x, y, z is the start position in the survey's coordinates (z
// positive down); is_induced non-zero gives a dipole magnetised along the Earth's field only;
// fix_x, fix_y, fix_z non-zero hold that coordinate during the fit. Fields after z that are
// missing count as 0.
#ifndef SOURCEFIT_DIPOLELIST_H
#define SOURCEFIT_DIPOLELIST_H

#include <cstdio>

class CMagObjectList;

// Longest line of a dipole list file; a longer line is skipped.
constexpr int kDipoleLineLength = 999;

// Creates a dipole for every line of the file and adds it to list, in file order (in field mode 5
// with numerical position derivatives). Blank lines are passed over; a line with fewer than the
// three position numbers, or longer than kDipoleLineLength, is skipped with a message on messages
// naming its line. Returns 1, or 0 after a "... Stop." message when the file cannot be opened or
// read, a dipole cannot be created or a position number is not finite; the dipoles added before
// then stay in the list.
int ReadDipoles(const char* fileName, CMagObjectList* list, int fieldMode, FILE* messages);

#endif
