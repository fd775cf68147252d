// CTargetCatalog: the fitted targets of arrayfit and the target summary that heads its output, a
// "#HEADER:" line naming the columns and one "#P" line per target.
#ifndef ARRAYFIT_CTARGETCATALOG_H
#define ARRAYFIT_CTARGETCATALOG_H

#include <cstdio>
#include <string>
#include <vector>

class CMagArray;
class CMagDipole;
class CMagFitProblem;

// One fitted target. Moments in the internal unit (cgs x 0.1), angles in degrees, lengths in m.
struct TargetRecord {
    double X = 0.0, Y = 0.0, Z = 0.0;     // fitted position, Z down
    double Jx = 0.0, Jy = 0.0, Jz = 0.0;  // the dipole's linear values 0, 1, 2, in this order
    double DX = 0.0, DY = 0.0, DZ = 0.0;  // standard errors of X, Y, Z
    double SX = 0.0, SY = 0.0;            // shifts handed in
    double FIT = 0.0;                     // nonlinear RMS residual, nT
    double time = 0.0;                    // survey time of the record nearest to the target
    double MAGDEPTH = 0.0;                // window median of the sensor depth
    double MAGALT = 0.0;                  // window median of the sensor altitude
    double Jtotal = 0.0, INCL = 0.0, DECL = 0.0, ANGLE = 0.0;
    double RATIO = 0.0;                   // handed in
    std::string LINE;                     // line name, at most 19 characters
    int BG = 0;                           // background order handed in
    double AMPL = 0.0;                    // anomaly amplitude handed in, nT
};

class CTargetCatalog {
public:
    // Longest line name kept.
    static const int kLineLength = 19;

    CTargetCatalog() = default;
    ~CTargetCatalog();

    // Empties the catalogue.
    void Init();
    // Describes the fitted dipole with what the problem (field direction, nonlinear RMS) and the
    // array (nearest record time, window medians) know about it, and appends it. An induced
    // dipole's moments are its moment along the field; a zero moment has angles 0. Returns 1, or
    // -1 (nothing added) when the record cannot be stored or an argument is null.
    int AddSolution(CMagFitProblem* problem, CMagDipole* source, CMagArray* array, double ratio,
                    const char* lineName, double sx, double sy, int bg, double ampl);
    // The header line and one "#P" line per target on stream; "n=<count>\n" on messages between
    // them. nData is the number of records of the run.
    void Print(FILE* stream, int nData, FILE* messages) const;
    // Deletes every record.
    void Clear();

    int GetCount() const { return static_cast<int>(m_records.size()); }
    const TargetRecord& GetRecord(int i) const { return m_records[i]; }

private:
    std::vector<TargetRecord> m_records;
};

#endif
