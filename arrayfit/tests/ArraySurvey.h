// Multichannel survey tables generated from known sources by the tests' own forward model,
// written in plain axes (x east, y north, z down) and independent of the suite's kernels.
#ifndef ARRAYFIT_TESTS_ARRAYSURVEY_H
#define ARRAYFIT_TESTS_ARRAYSURVEY_H

#include <string>
#include <vector>

struct ArraySource {
    bool monopole = false;
    double x = 0.0, y = 0.0, z = 0.0;
    // Dipole moment (east, north, down) in cgs, or the pole's amplitude in the internal unit.
    double moment[3] = {0.0, 0.0, 0.0};
    double amplitude = 0.0;
};

struct ArraySurveyPlan {
    int channels = 3;
    int records = 120;
    double x0 = -30.0, dx = 0.5;   // the array runs east along y = 0
    double spacing = 1.5;          // across the track, channels centred on y = 0
    double depth = 5.0;            // sensor depth; plus depthSlope * r + depthWave * sin(0.1 r)
    double depthSlope = 0.0;       // for record r
    double depthWave = 0.0;
    double bottom = 8.0;           // depth of the sea bottom (ALT = bottom - depth)
    double inclination = 65.6, declination = -12.27, azimuth = 90.0;
    double level = 0.0, slopeX = 0.0;  // regional field, nT and nT/m
    double noise = 0.0;            // nT, Gaussian, seeded
    unsigned seed = 1;
    std::string line = "L1";
    bool withTime = false;         // DATE and TIME columns, one second per record from start
    std::string date = "06/15/25";
    int startSeconds = 9 * 3600;
    bool withTsynt = false;        // a sixth value per channel group
};

// The total-field anomaly of the source at a point.
double SourceField(const ArraySource& s, const ArraySurveyPlan& plan, double x, double y, double z);

// Position of channel c of record r.
void ChannelPoint(const ArraySurveyPlan& plan, int r, int c, double* x, double* y, double* z);

// The table: a header line, then one record per line.
std::string MakeArraySurvey(const ArraySurveyPlan& plan, const ArraySource& source);

// Splits a line at blanks.
std::vector<std::string> Words(const std::string& line);

// The lines of text that start with prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

#endif
