#include "ArraySurvey.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

namespace {

const double kRad = 0.017453292519943295;

// The Earth field's unit vector, (east, north, down).
void FieldUnit(const ArraySurveySpec& spec, double t[3])
{
    const double I = spec.inclination * kRad;
    const double A = (90.0 - spec.azimuth + spec.declination) * kRad;
    t[0] = std::cos(I) * std::sin(A);
    t[1] = std::cos(I) * std::cos(A);
    t[2] = std::sin(I);
}

std::string Clock(int seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

}  // namespace

double SourceField(const ArraySource& s, const ArraySurveySpec& spec, double x, double y, double z)
{
    double t[3];
    FieldUnit(spec, t);
    const double d[3] = {x - s.x, y - s.y, z - s.z};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double td = t[0] * d[0] + t[1] * d[1] + t[2] * d[2];
    if (s.monopole) return -s.amplitude * td / (r * r * r);
    // B = (3 (m.u) u - m) / r^3 with the moment in cgs x 0.1, seen along the field.
    double m[3];
    for (int k = 0; k < 3; ++k) m[k] = 0.1 * s.moment[k];
    const double md = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const double tm = t[0] * m[0] + t[1] * m[1] + t[2] * m[2];
    return (3.0 * md * td / (r * r) - tm) / (r * r * r);
}

void ChannelPoint(const ArraySurveySpec& spec, int r, int c, double* x, double* y, double* z)
{
    *x = spec.x0 + spec.dx * r;
    *y = (c - 0.5 * (spec.channels - 1)) * spec.spacing;
    *z = spec.depth + spec.depthSlope * r + spec.depthWave * std::sin(0.1 * r);
}

std::string MakeArraySurvey(const ArraySurveySpec& spec, const ArraySource& source)
{
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::string text = "X Y Z ALT T per channel, LINE DATE TIME\n";
    char cell[160];
    for (int r = 0; r < spec.records; ++r) {
        for (int c = 0; c < spec.channels; ++c) {
            double x, y, z;
            ChannelPoint(spec, r, c, &x, &y, &z);
            double t = SourceField(source, spec, x, y, z) + spec.level + spec.slopeX * x;
            if (spec.noise > 0.0) t += spec.noise * noise(rng);
            std::snprintf(cell, sizeof cell, "%.6f %.6f %.6f %.6f %.9f ", x, y, z, spec.bottom - z, t);
            text += cell;
            if (spec.withTsynt) text += "-999.5 ";
        }
        text += spec.line;
        if (spec.withTime) text += " " + spec.date + " " + Clock(spec.startSeconds + r);
        text += "\n";
    }
    return text;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}
