// The result lines of a dipole fit on standard output: one header and one "#POS" line per dipole
// of the object list.
#ifndef SOURCEFIT_DIPOLERESULTS_H
#define SOURCEFIT_DIPOLERESULTS_H

#include <cstdio>
#include <string>

class CMagDipole;
class CMagFitProblem;
class CMagObjectList;

// The fields of one "#POS" line besides the target name, moments in cgs.
struct DipoleResult {
    double fit = 0.0;
    double fitPercent = 0.0;
    double x = 0.0, y = 0.0, z = 0.0;
    double Jt = 0.0, INCL = 0.0, DECL = 0.0, ANGL = 0.0;
    double Jx = 0.0, Jy = 0.0, Jz = 0.0;
    double DX = 0.0, DY = 0.0, DZ = 0.0;
};

// 100 * fit / largestValue, the fit against the largest observed value; 0 when that value is 0
// and the ratio has no meaning.
double FitPercent(double fit, double largestValue);

// The dipole's line: position and its errors, moment components and angles. (fx, fy, fz) is the
// Earth-field unit vector and azimuth the local X azimuth, as the fit problem holds them. An
// induced dipole shows its moment along the field split into x, y and z; a zero moment shows
// angles of 0.
DipoleResult DescribeDipole(CMagDipole* dipole, double fx, double fy, double fz, double azimuth,
                            double fit, double fitPercent);

// The header, then the "#POS" line of every dipole of the list in list order, each carrying
// targetName. Only dipoles are written, whatever the other members are called.
void WriteDipoleResults(FILE* out, CMagObjectList* list, const CMagFitProblem& problem,
                        const std::string& targetName, double fit, double largestValue);

#endif
