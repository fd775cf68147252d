#include "CTargetCatalog.h"

#include <new>

#include "CMagArray.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "DipoleMoment.h"
#include "NumberText.h"
#include "SurveyTime.h"

namespace {

// Moments are held as cgs x 0.1.
const double kToCgs = 10.0;

}  // namespace

CTargetCatalog::~CTargetCatalog() { Clear(); }

void CTargetCatalog::Init() { Clear(); }

void CTargetCatalog::Clear() { m_records.clear(); }

int CTargetCatalog::AddSolution(CMagFitProblem* problem, CMagDipole* source, CMagArray* array,
                                double ratio, const char* lineName, double sx, double sy, int bg,
                                double ampl)
{
    if (problem == nullptr || source == nullptr || array == nullptr) return -1;
    TargetRecord r;
    r.X = source->GetNonlinearEntry(0, ParamValue);
    r.Y = source->GetNonlinearEntry(1, ParamValue);
    r.Z = source->GetNonlinearEntry(2, ParamValue);
    r.DX = source->GetNonlinearEntry(0, ParamError);
    r.DY = source->GetNonlinearEntry(1, ParamError);
    r.DZ = source->GetNonlinearEntry(2, ParamError);

    double fx = 0.0, fy = 0.0, fz = 0.0, azimuth = 0.0;
    problem->GetFieldDirection(&fx, &fy, &fz, &azimuth);
    const DipoleMomentDescription moment = DescribeDipoleMoment(source, fx, fy, fz, azimuth);
    r.Jx = moment.m[0];
    r.Jy = moment.m[1];
    r.Jz = moment.m[2];
    r.Jtotal = moment.Jt;
    r.INCL = moment.INCL;
    r.DECL = moment.DECL;
    r.ANGLE = moment.ANGL;
    r.FIT = problem->nonlinearRms;

    r.time = array->GetNearestTime(r.X, r.Y);
    r.MAGDEPTH = array->GetMedianZ();
    r.MAGALT = array->GetMedianAltitude();

    r.RATIO = ratio;
    r.LINE = std::string(lineName != nullptr ? lineName : "").substr(0, kLineLength);
    r.SX = sx;
    r.SY = sy;
    r.BG = bg;
    r.AMPL = ampl;
    try {
        m_records.push_back(r);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

void CTargetCatalog::Print(FILE* stream, int nData, FILE* messages) const
{
    PrintText(stream, "#HEADER: #P N_DATA X Y Z Jx Jy Jz FIT MASS Jtotal INCL DECL ANGLE DX DY DZ "
                      "MAGDEPTH MAGALT RATIO SX SY BG AMPL(nT) DATE TIME LINE\n");
    PrintText(messages, "n=%d\n", GetCount());
    std::string date, time;
    for (const TargetRecord& r : m_records) {
        SecondsToText(&date, &time, r.time);
        PrintText(stream,
                  "#P %d %.2lf %.2lf %.2lf %lg %lg %lg %lf %.1lf %lg %.2lf %.2lf %.2lf %.2lf %.2lf "
                  "%.2lf %.2lf %.2lf %lf %.2lf %.2lf %d %.3lf %s %s %s\n",
                  nData, r.X, r.Y, r.Z, r.Jx * kToCgs, r.Jy * kToCgs, r.Jz * kToCgs, r.FIT,
                  r.Jtotal * kToCgs * 0.002, r.Jtotal * kToCgs, r.INCL, r.DECL, r.ANGLE, r.DX, r.DY,
                  r.DZ, r.MAGDEPTH, r.MAGALT, r.RATIO, r.SX, r.SY, r.BG, r.AMPL, date.c_str(),
                  time.c_str(), r.LINE.c_str());
    }
}
