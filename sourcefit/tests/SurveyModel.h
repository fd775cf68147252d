// Surveys with a known answer for the program tests: a point dipole's anomaly computed here from
// the textbook formula, independently of the suite's kernels, and the table text sourcefit reads.
//
// Axes: x east, y north, z down. The Earth-field direction for a local X azimuth of 90 degrees is
// (cos I sin D, cos I cos D, sin I). Moments are given in cgs; the field of a moment m (cgs x 0.1)
// at distance r in metres is B = (3 (m.u) u - m) / r^3 in nT, u the unit vector from the dipole.
#ifndef SOURCEFIT_TESTS_SURVEYMODEL_H
#define SOURCEFIT_TESTS_SURVEYMODEL_H

#include <string>
#include <vector>

struct TestDipole {
    double position[3];  // x, y, z (metres)
    double moment[3];    // x, y, z components (cgs)
};

struct EarthField {
    double inclination = 65.6;    // the program's defaults
    double declination = -12.27;
};

// What the table's values are: the total field, its gradient along the point's direction
// (vertical unless the point says otherwise), the size of its gradient, and the finite forms
// with a separation h: (F(p + h n) - F(p)) / h along the direction, and
// sqrt(sum over x, y, z of (F(p + h/2 e) - F(p - h/2 e))^2) / h.
enum class Measured {
    TotalField,
    VerticalGradient,
    AbsoluteGradient,
    FiniteGradient,
    AbsoluteFiniteGradient
};

// A dipole at (x, y, z) whose moment of J cgs points along the inclination and declination given
// in degrees (x east, y north, z down).
TestDipole DipoleAlong(double x, double y, double z, double J, double inclination,
                       double declination);

// The total-field anomaly at p.
double TotalField(const TestDipole& d, const EarthField& e, const double p[3]);
// The gradient of the total-field anomaly at p (central differences of TotalField).
void FieldGradient(const TestDipole& d, const EarthField& e, const double p[3], double g[3]);
// n is the gradient direction (unit length) and h the separation of the finite forms.
double MeasuredValue(Measured what, const TestDipole& d, const EarthField& e, const double p[3],
                     const double n[3] = nullptr, double h = 1.0);

struct SurveyPoint {
    double x, y, z;  // as recorded in the table
    double value;
    std::string line;
    double direction[3] = {0.0, 0.0, 1.0};  // the row's gradient direction (-CustomGradient)
};

// Parallel east-west lines at the given northings, x from -halfLength to +halfLength in steps of
// step, all at depth z. Values are the dipole's, plus plane(x, y) = level + ax x + ay y.
struct SurveyLayout {
    std::vector<double> northings{-15.0, -10.0, -5.0, 0.0, 5.0, 10.0, 15.0};
    double halfLength = 30.0;
    double step = 0.5;
    double z = 0.0;
    double level = 0.0, ax = 0.0, ay = 0.0;
    double noise = 0.0;  // standard deviation of seeded Gaussian noise
    double separation = 1.0;  // h of the finite forms
    unsigned seed = 1;
};

std::vector<SurveyPoint> MakeSurvey(const TestDipole& d, const EarthField& e, Measured what,
                                    const SurveyLayout& layout);

// The table text: a header row, then "X Y Z FID T STATUS LINE" rows; with directions
// "X Y Z FID T DIR_X DIR_Y DIR_Z STATUS LINE" rows (the -CustomGradient layout).
std::string SurveyTableText(const std::vector<SurveyPoint>& points, bool directions = false);

// One "#POS" line: the name and the fifteen numbers FIT, FIT%, X, Y, Z, Jt, INCL, DECL, ANGL,
// Jx, Jy, Jz, DX, DY, DZ.
struct PosLine {
    std::string name;
    std::vector<double> fields;
    double Get(int i) const { return fields[i]; }
};
enum PosField { kFit, kFitPercent, kX, kY, kZ, kJt, kIncl, kDecl, kAngl, kJx, kJy, kJz, kDX, kDY, kDZ };

std::vector<PosLine> ParsePosLines(const std::string& out);

// The lines of a text.
std::vector<std::string> TextLines(const std::string& text);

// The number after "key" in the first line that starts with key (NaN when there is none).
double NumberAfter(const std::string& text, const std::string& key);

#endif
