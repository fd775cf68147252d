// The pipe-line file of sourcefit's pipe mode: the two horizontal end points of a straight
// pipeline, from which the start vertices of a segmented pipe are laid out.
//
// The file holds five numbers separated by any white space: x1 y1 q x2 y2. The third number is
// read and ignored (stored files have it); the depth comes from the caller. Anything after the
// fifth number is not read; the text ends at its first NUL byte.
#ifndef SOURCEFIT_PIPELINEFILE_H
#define SOURCEFIT_PIPELINEFILE_H

#include <cstdio>

class CMagSegments;

// Reads the file and places the N + 1 vertices of pipe evenly from (x1, y1) to (x2, y2), all at
// depth; writes "seg_len = %lg\n" (the segment length) on messages. False after an error stop
// message on messages: the file cannot be opened, holds fewer than four of the numbers, holds a
// number that is not finite, or its two end points are less than 1 mm apart (the segments would
// have no direction) or so far apart that their distance overflows. N is at least 1.
bool ReadPipeLine(CMagSegments* pipe, const char* fileName, double depth, int N, FILE* messages);

#endif
