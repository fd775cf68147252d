// Map projection of a pair of coordinate columns with PROJ: from one projected or geographic
// system to another, each given as a PROJ.4 definition string.
//
// The results equal those of PROJ's retired classic transformation, on which stored task files
// rely: both inputs are taken as degrees and turned into radians with pi/180 whatever the source
// system is (a projected source thus gets its metres times pi/180), x comes before y (longitude
// before latitude) whatever axis order the systems' authorities define, a geographic target
// returns radians, and a point that cannot be transformed gets HUGE_VAL (printed as "inf")
// without stopping the run. PROJ finds its support files (init files, grids) through PROJ_DATA or
// PROJ_LIB as PROJ itself decides; it never reaches for grids over the network.
#ifndef REGEXGRID_STORE_MAPPROJECTION_H
#define REGEXGRID_STORE_MAPPROJECTION_H

#include <proj.h>

#include <map>
#include <string>
#include <vector>

// The built-in function of a function block (registered as "int_ProjectCoords"). Parameters
// "proj_from" and "proj_to"; inputs x and y of the source system, outputs x and y of the target.
// 0, or -1 with the reason in the message (which is written only on failure).
int int_ProjectCoords(std::map<std::string, std::string> parameters,
                      std::vector<std::vector<double>*>* inputs,
                      std::vector<std::vector<double>*>* outputs, std::vector<double>* times,
                      std::string* message);

// Transforms every point (x[i], y[i]) from the source to the target system, one point at a time,
// into xOut and yOut (sized to the points). The two systems were made in context. -1 when x and y
// differ in length.
int project_data(std::string& message, PJ_CONTEXT* context, PJ* source, PJ* target,
                 const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& xOut,
                 std::vector<double>& yOut);

#endif
