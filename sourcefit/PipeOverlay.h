// The overlay files of a fitted pipeline, for display over the survey maps: its course as line
// overlay text (root + ".line") and its vertices labelled with their depth as point overlay text
// (root + ".pt"). Lines end in LF.
//
// Line overlay text: a header "> UTM BLUE 0.5", then "x y" per vertex in drawing order.
// Point overlay text: "POINTS 12", then "UTM x y 2 BLACK <depth>m <name>" per vertex, the depth
// with one decimal; an empty name leaves a blank at the end of the line.
#ifndef SOURCEFIT_PIPEOVERLAY_H
#define SOURCEFIT_PIPEOVERLAY_H

#include <cstdio>

class CMagSegments;

// Writes both files for the pipe's vertices as it holds them (absolute positions, z the depth),
// an existing file being overwritten, and lists the vertices on messages ("rt=%d", then
// "x y z" per vertex). A file that cannot be created or written is named in a message on
// messages and the other is still written; the run goes on. True when both were written.
bool WritePipeOverlay(const char* root, CMagSegments* pipe, const char* name, FILE* messages);

#endif
