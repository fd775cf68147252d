#include "ArraySurvey.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

namespace {

const double kRad = 0.017453292519943295;

// The Earth field's unit vector, (east, north, down).
void FieldUnit(const ArraySurveyPlan& plan, double t[3])
{
    const double I = plan.inclination * kRad;
    const double A = (90.0 - plan.azimuth + plan.declination) * kRad;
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

double SourceField(const ArraySource& s, const ArraySurveyPlan& plan, double x, double y, double z)
{
    double t[3];
    FieldUnit(plan, t);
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

void ChannelPoint(const ArraySurveyPlan& plan, int r, int c, double* x, double* y, double* z)
{
    *x = plan.x0 + plan.dx * r;
    *y = (c - 0.5 * (plan.channels - 1)) * plan.spacing;
    *z = plan.depth + plan.depthSlope * r + plan.depthWave * std::sin(0.1 * r);
}

std::string MakeArraySurvey(const ArraySurveyPlan& plan, const ArraySource& source)
{
    std::mt19937 rng(plan.seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::string text = "X Y Z ALT T per channel, LINE DATE TIME\n";
    char cell[160];
    for (int r = 0; r < plan.records; ++r) {
        for (int c = 0; c < plan.channels; ++c) {
            double x, y, z;
            ChannelPoint(plan, r, c, &x, &y, &z);
            double t = SourceField(source, plan, x, y, z) + plan.level + plan.slopeX * x;
            if (plan.noise > 0.0) t += plan.noise * noise(rng);
            std::snprintf(cell, sizeof cell, "%.6f %.6f %.6f %.6f %.9f ", x, y, z, plan.bottom - z, t);
            text += cell;
            if (plan.withTsynt) text += "-999.5 ";
        }
        text += plan.line;
        if (plan.withTime) text += " " + plan.date + " " + Clock(plan.startSeconds + r);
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
