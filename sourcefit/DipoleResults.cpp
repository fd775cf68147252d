#include "DipoleResults.h"

#include <cstring>

#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagObjectList.h"
#include "DipoleMoment.h"
#include "NumberText.h"

namespace {

// Moments are held as cgs x 0.1.
const double kToCgs = 10.0;

// A list member the result lines describe: a dipole by its type and by the name dipoles carry,
// so that a survey line that happens to be called "dipole" never passes for one.
CMagDipole* AsReportedDipole(CMagObject* obj)
{
    CMagDipole* dipole = dynamic_cast<CMagDipole*>(obj);
    if (!dipole) return nullptr;
    char name[200];
    if (!dipole->GetObjectName(name, static_cast<int>(sizeof name))) return nullptr;
    return std::strcmp(name, "dipole") == 0 ? dipole : nullptr;
}

}  // namespace

double FitPercent(double fit, double largestValue)
{
    if (largestValue == 0.0) return 0.0;
    return 100.0 * fit / largestValue;
}

DipoleResult DescribeDipole(CMagDipole* dipole, double fx, double fy, double fz, double azimuth,
                            double fit, double fitPercent)
{
    DipoleResult r;
    r.fit = fit;
    r.fitPercent = fitPercent;
    r.x = dipole->GetNonlinearEntry(0, ParamValue);
    r.y = dipole->GetNonlinearEntry(1, ParamValue);
    r.z = dipole->GetNonlinearEntry(2, ParamValue);
    r.DX = dipole->GetNonlinearEntry(0, ParamError);
    r.DY = dipole->GetNonlinearEntry(1, ParamError);
    r.DZ = dipole->GetNonlinearEntry(2, ParamError);

    const DipoleMomentDescription moment = DescribeDipoleMoment(dipole, fx, fy, fz, azimuth);
    r.Jx = moment.m[1] * kToCgs;
    r.Jy = moment.m[0] * kToCgs;
    r.Jz = moment.m[2] * kToCgs;
    r.Jt = moment.Jt * kToCgs;
    r.INCL = moment.INCL;
    r.DECL = moment.DECL;
    r.ANGL = moment.ANGL;
    return r;
}

void WriteDipoleResults(FILE* out, CMagObjectList* list, const CMagFitProblem& problem,
                        const std::string& targetName, double fit, double largestValue)
{
    double fx = 0.0, fy = 0.0, fz = 0.0, azimuth = 0.0;
    problem.GetFieldDirection(&fx, &fy, &fz, &azimuth);
    PrintText(out, "# NAME FIT(nT/m) FIT(%%) X(m) Y(m) Z(m) Jt(cgs) INCL(deg) DECL(deg) ANGL(deg) "
                   "Jx Jy Jz DX DY DZ\n");
    if (!list) return;
    const double percent = FitPercent(fit, largestValue);
    for (int i = 0; i < list->GetItemCount(); ++i) {
        CMagDipole* dipole = AsReportedDipole(list->GetItem(i));
        if (!dipole) continue;
        const DipoleResult r = DescribeDipole(dipole, fx, fy, fz, azimuth, fit, percent);
        PrintText(out,
                  "#POS %s %.2lf %.2lf  %.2lf %.2lf %.2lf   %.2lf  %.2lf %.2lf %.2lf  %lf %lf %lf"
                  "   %lf %lf %lf\n",
                  targetName.c_str(), r.fit, r.fitPercent, r.x, r.y, r.z, r.Jt, r.INCL, r.DECL,
                  r.ANGL, r.Jx, r.Jy, r.Jz, r.DX, r.DY, r.DZ);
    }
}
